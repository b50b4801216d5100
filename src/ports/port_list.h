#pragma once
// The serial devices of this machine and what each one is, for picking a board by a name that
// survives a re-plug. The lookup only reads the system's description of its devices; it opens
// no device, so a port that some other program drives is never disturbed.

#include <string>
#include <vector>

struct SerialPortInfo {
    std::string devicePath;              // "/dev/ttyUSB0"
    std::vector<std::string> byIdPaths;  // "/dev/serial/by-id/..." where udev made them
    std::string driver;                  // "ftdi_sio", "cdc_acm", "serial"; "" when unknown
    bool usb = false;                    // the fields below are set only for a USB adapter
    std::string vendorId;                // four hex digits, as the adapter reports them
    std::string productId;
    std::string manufacturer;
    std::string product;
    std::string serialNumber;  // "" when the adapter has none
};

// Every serial device under `root` ("/" on a running system; a test passes a copy of the
// tree), sorted by device name with numbers in numeric order. Pseudo-terminals, virtual
// consoles and UARTs the kernel found no chip for are left out.
std::vector<SerialPortInfo> ListSerialPorts(const std::string& root = "/");
