// SPDX-License-Identifier: MIT
#pragma once
// A USB serial adapter plugged in while a dialog is open, as the ports lister describes one:
// the port-list tests of both toolkits hand it to the dialog's model.

#include <string>

#include "ports/port_list.h"

constexpr char kLateAdapterProduct[] = "TTL232R-3V3";

inline SerialPortInfo LateAdapter(const std::string& byIdPath) {
    SerialPortInfo port;
    port.devicePath = "/dev/ttyUSB7";
    port.byIdPaths = {byIdPath};
    port.driver = "ftdi_sio";
    port.usb = true;
    port.product = kLateAdapterProduct;
    port.serialNumber = "FT7LATE1";
    return port;
}
