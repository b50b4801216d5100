// SPDX-License-Identifier: MIT
#include "cli/port_argument.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "link/network/network_address.h"
#include "link/serial_port.h"
#include "ops/messages.h"
#include "ports/port_list.h"
#include "ports/port_selector.h"

namespace {

std::string PortsText(const std::vector<SerialPortInfo>& ports) {
    std::string text;
    for (const SerialPortInfo& port : ports) {
        text += (text.empty() ? "" : ", ") + port.devicePath;
        if (port.usb && !port.product.empty()) {
            text += " (" + port.product + ")";
        }
    }
    return text.empty() ? "none found" : text;
}

}  // namespace

DefaultPort ChooseDefaultPort(const char* variable, const std::vector<SerialPortInfo>& ports) {
    if (variable != nullptr && *variable != '\0') {
        return {variable, "", ""};
    }
    std::vector<const SerialPortInfo*> adapters;
    for (const SerialPortInfo& port : ports) {
        if (port.usb) {
            adapters.push_back(&port);
        }
    }
    if (adapters.size() == 1) {
        const SerialPortInfo& adapter = *adapters.front();
        return {adapter.devicePath,
                "no -P given: " + adapter.devicePath + ", the one USB serial adapter" +
                    (adapter.product.empty() ? "" : " (" + adapter.product + ")"),
                ""};
    }
    const std::string found =
        adapters.empty() ? "no USB serial adapter is present"
                         : std::to_string(adapters.size()) + " USB serial adapters are present";
    return {"", "",
            "no port given and " + found + ": name one with -P PORT or " + kPortVariable +
                " (serial ports: " + PortsText(ports) + ")"};
}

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

std::string NetworkPortRefusal(const std::string& port, uint32_t wakeBaud, uint32_t frameBaud,
                               bool resetPulse) {
    const std::string name = CSerialPort::ResolvePortName(port);
    if (!IsNetworkPortName(name)) {
        return "";
    }
    std::string error;
    const std::optional<NetworkAddress> address = ParseNetworkAddress(name, &error);
    if (!address) {
        return error;
    }
    if (address->protocol != NetworkProtocol::RawTcp) {
        return "";
    }
    const std::string keeps = name + " is a raw TCP port, whose line stays at the " +
                              std::to_string(kRawTcpBaud) + " 8N1 its server was given: ";
    const std::string instead = " needs rfc2217://" + name.substr(name.find("://") + 3);
    if (wakeBaud != kRawTcpBaud) {
        return keeps + "-b " + std::to_string(wakeBaud) + instead;
    }
    if (frameBaud != 0 && frameBaud != kRawTcpBaud) {
        return keeps + "--frame-baud " + std::to_string(frameBaud) + instead;
    }
    if (resetPulse) {
        return keeps + "--reset, a pulse on a modem line," + instead;
    }
    return "";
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
