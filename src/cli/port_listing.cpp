// SPDX-License-Identifier: MIT
#include "cli/port_listing.h"

#include <algorithm>

#include "ports/port_selector.h"

namespace {

std::string Description(const SerialPortInfo& port) {
    if (!port.usb) {
        // Windows names no driver for a port that is not on USB.
        return port.driver.empty() ? "serial port" : "serial port (" + port.driver + ")";
    }
    std::string text = port.manufacturer;
    if (!port.product.empty()) {
        text += (text.empty() ? "" : " ") + port.product;
    }
    if (text.empty()) {
        text = "USB serial adapter";
    }
    text += " (USB " + port.vendorId + ":" + port.productId;
    if (!port.driver.empty()) {
        text += ", " + port.driver;
    }
    return text + ")";
}

// The other devices that carry the same serial number, which "usb:" cannot tell apart.
std::vector<std::string> SharingSerial(const SerialPortInfo& port,
                                       const std::vector<SerialPortInfo>& ports) {
    std::vector<std::string> others;
    for (const SerialPortInfo& other : ports) {
        if (&other != &port && other.usb && other.serialNumber == port.serialNumber) {
            others.push_back(other.devicePath);
        }
    }
    return others;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

}  // namespace

std::string PortListingText(const std::vector<SerialPortInfo>& ports) {
    size_t width = 0;
    for (const SerialPortInfo& port : ports) {
        width = std::max(width, port.devicePath.size());
    }
    std::string text;
    for (const SerialPortInfo& port : ports) {
        std::string line = port.devicePath;
        line.resize(width + 2, ' ');
        text += line + Description(port) + "\n";
        if (port.usb && !port.serialNumber.empty()) {
            const std::vector<std::string> others = SharingSerial(port, ports);
            if (others.empty()) {
                text += "  -P " + std::string(kUsbSerialPrefix) + port.serialNumber + "\n";
            } else {
                text += "  serial number " + port.serialNumber + ", also on " + Joined(others) +
                        ": name it by its path\n";
            }
        }
        for (const std::string& link : port.byIdPaths) {
            text += "  " + link + "\n";
        }
    }
    return text;
}
