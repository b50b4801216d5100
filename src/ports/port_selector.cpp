// SPDX-License-Identifier: MIT
#include "ports/port_selector.h"

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

bool IsUsbSerialName(const std::string& portName) {
    return portName.rfind(kUsbSerialPrefix, 0) == 0;
}

PortSelection SelectUsbSerial(const std::string& portName,
                              const std::vector<SerialPortInfo>& ports) {
    const std::string serial = portName.substr(sizeof kUsbSerialPrefix - 1);
    PortSelection selection;
    if (serial.empty()) {
        selection.error = portName + ": no serial number after \"usb:\"";
        return selection;
    }
    std::vector<const SerialPortInfo*> matches;
    for (const SerialPortInfo& port : ports) {
        if (port.usb && port.serialNumber == serial) {
            matches.push_back(&port);
        }
    }
    if (matches.size() == 1) {
        selection.devicePath = matches.front()->devicePath;
    } else if (matches.empty()) {
        selection.error = portName + ": no USB serial adapter has the serial number " +
                          Quoted(serial) + " (zentrik-cli ports lists the adapters)";
    } else {
        std::string devices;
        bool byId = false;
        for (const SerialPortInfo* port : matches) {
            devices += (devices.empty() ? "" : ", ") + port->devicePath;
            byId = byId || !port->byIdPaths.empty();
        }
        // by-id links exist only where udev made them (never on Windows); else the path alone.
        selection.error = portName + ": " + std::to_string(matches.size()) +
                          " serial devices have the serial number " + Quoted(serial) + " (" +
                          devices + "): name the one you mean by its " +
                          (byId ? "/dev/serial/by-id path" : "path");
    }
    return selection;
}
