// SPDX-License-Identifier: MIT
#pragma once
// The targets of one run: every port given with -P, and on each port every address given with
// -a ("1-8,12"). Ports run side by side; the addresses of one port share its line and run one
// after another.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/frame.h"

// A number typed by a user: decimal digits only, leading zeros allowed and still decimal.
// "010" is ten, never eight; "0x10", "+5" and "1e2" are refused, not taken as other numbers.
bool ParseDecimal(const std::string& text, unsigned* value);

struct Target {
    std::string port;     // as given: comN, a device path or usb:SERIAL
    uint8_t address = 0;  // 0 sends the plain wake-up

    // "PORT" for the plain wake-up, "PORT @N" for an address on a shared line.
    std::string Label() const;
};

// "5", "1-8,12", "007": decimal numbers and ranges from 0 to 255, in the order given. False,
// with `error` saying why, for anything else, for an address given twice, and for 0 among other
// addresses: the plain wake-up starts every target on a line at once.
bool ParseAddressList(const std::string& text, std::vector<uint8_t>* addresses, std::string* error);

// Each port with each address, port by port. False, with `error`, when a port is given twice.
bool ListTargets(const std::vector<std::string>& ports, const std::vector<uint8_t>& addresses,
                 std::vector<Target>* targets, std::string* error);

// The device a port name stands for ("com1" and a symlink to /dev/ttyS0 both give /dev/ttyS0),
// "" where that cannot be told.
using DeviceOfPort = std::function<std::string(const std::string& port)>;

// False, with `error` naming both names and the device, when two of `ports` are one device: a
// second name for a port already in the run would only find it busy.
bool RefusePortAliases(const std::vector<std::string>& ports, const DeviceOfPort& deviceOf,
                       std::string* error);
