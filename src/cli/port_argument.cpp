// SPDX-License-Identifier: MIT
#include "cli/port_argument.h"

#include <filesystem>
#include <system_error>

#include "link/serial_port.h"
#include "ops/messages.h"
#include "ports/port_list.h"
#include "ports/port_selector.h"

std::string PortDevice(const std::string& port) {
    std::string device = CSerialPort::ResolvePortName(port);
    if (IsUsbSerialName(port)) {
        device = SelectUsbSerial(port, ListSerialPorts()).devicePath;
        if (device.empty()) {
            return "";
        }
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(device, error);
    return error ? device : canonical.string();
}

bool ResolvePortArgument(LinkInputs* inputs, OperationUi& ui) {
    if (!IsUsbSerialName(inputs->portName)) {
        return true;
    }
    const PortSelection selection = SelectUsbSerial(inputs->portName, ListSerialPorts());
    if (selection.devicePath.empty()) {
        ShowBox(ui, messages::kPortError, selection.error);
        return false;
    }
    inputs->portName = selection.devicePath;
    return true;
}
