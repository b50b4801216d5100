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

std::string WithFix(const std::string& text, const std::string& fix) {
    return fix.empty() ? text : text + "; fix: " + fix;
}

std::string DiagnosisLines(const SerialPortInfo& port, const PortDiagnosis& diagnosis) {
    std::string text = "  driver: " + (port.driver.empty() ? "unknown" : port.driver) + "\n";
    if (!diagnosis.examined) {
        return text;
    }
    if (!diagnosis.access) {
        text += "  access: no device node " + port.devicePath + "\n";
    } else {
        const AccessVerdict& access = *diagnosis.access;
        text +=
            "  access: " +
            WithFix(std::string(access.mayOpen ? "may open" : "denied") + " (" + access.why + ")",
                    access.fix) +
            "\n";
    }
    std::string holders = diagnosis.holders.empty() ? "no process" : Joined(diagnosis.holders);
    if (!diagnosis.holdersComplete) {
        holders += " (the open files of other users' processes are hidden: as root they show)";
    }
    text += "  held by: " + holders + "\n";
    if (diagnosis.latencyTimerMs) {
        text += "  latency timer: " +
                WithFix(std::to_string(*diagnosis.latencyTimerMs) + " ms", diagnosis.latencyFix) +
                "\n";
    }
    for (const std::string& obstacle : diagnosis.obstacles) {
        text += "  in the way: " + obstacle + "\n";
    }
    return text;
}

}  // namespace

std::string PortListingText(const std::vector<SerialPortInfo>& ports,
                            const std::vector<PortDiagnosis>& diagnoses) {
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
        if (const size_t index = static_cast<size_t>(&port - ports.data());
            index < diagnoses.size()) {
            text += DiagnosisLines(port, diagnoses[index]);
        }
    }
    return text;
}
