// SPDX-License-Identifier: MIT
#pragma once
// The serial devices of this machine and what each one is, for picking a board by a name that
// survives a re-plug. The lookup only reads the system's description of its devices; it opens
// no device, so a port that some other program drives is never disturbed.

#include <string>
#include <vector>

struct SerialPortInfo {
    std::string devicePath;              // "/dev/ttyUSB0"; on Windows the port's name, "COM5"
    std::vector<std::string> byIdPaths;  // "/dev/serial/by-id/..." where udev made them
    std::string driver;                  // "ftdi_sio", "cdc_acm", "serial"; "" when unknown
    bool usb = false;                    // the fields below are set only for a USB adapter
    std::string vendorId;                // four hex digits, lower case, as sysfs shows them
    std::string productId;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;  // "" when the adapter has none
};

// Every serial device of the machine, sorted by device name with numbers in numeric order.
// `root` "" means this machine's own description of its devices; a test passes a copy of it:
// on Linux a folder holding a copy of sysfs and /dev/serial (pseudo-terminals, virtual
// consoles and UARTs the kernel found no chip for are left out), on Windows a key under
// HKEY_CURRENT_USER holding copies of HKEY_LOCAL_MACHINE's HARDWARE\DEVICEMAP\SERIALCOMM and
// SYSTEM\CurrentControlSet\Enum.
std::vector<SerialPortInfo> ListSerialPorts(const std::string& root = "");
