// SPDX-License-Identifier: MIT
#pragma once
// "-P usb:SERIAL": a board named by its adapter's serial number, which stays the same when the
// adapter is plugged into another socket and gets another tty number.

#include <string>
#include <vector>

#include "ports/port_list.h"

constexpr char kUsbSerialPrefix[] = "usb:";

bool IsUsbSerialName(const std::string& portName);

struct PortSelection {
    std::string devicePath;  // set when exactly one device matched
    std::string error;       // otherwise "usb:SERIAL: why", naming the candidates
};

// The one device among `ports` whose USB serial number is exactly the text after "usb:".
PortSelection SelectUsbSerial(const std::string& portName,
                              const std::vector<SerialPortInfo>& ports);
