// SPDX-License-Identifier: MIT
#include "dialog/port_choices.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "dialog/link_choice.h"
#include "dialog/resource_ids.h"
#include "dialog/resources.h"
#include "link/serial_port.h"

namespace {

constexpr char kByIdFolder[] = "/dev/serial/by-id/";

// The port combo's items of template 102, in their order.
std::span<const std::string_view> TemplatePorts() {
    for (const ComboInitData& init : kLoaderDialogTemplate.comboInit) {
        if (init.controlId == IDC_COMBO_PORT) {
            return init.items;
        }
    }
    return {};
}

// A link and the device it names, or "COM3" and "com3", are one port.
std::string DeviceOf(const std::string& portName) {
    const std::string resolved = CSerialPort::ResolvePortName(portName);
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(resolved, error);
    return error ? resolved : canonical.string();
}

// The by-id link where udev made one (the first: a device may have more), else the device.
std::string StableName(const SerialPortInfo& port) {
    return port.byIdPaths.empty() ? port.devicePath : port.byIdPaths.front();
}

std::string ShownName(const std::string& portName) {
    if (portName.rfind(kByIdFolder, 0) == 0) {
        return portName.substr(sizeof kByIdFolder - 1);
    }
    return portName;
}

// What tells the adapter apart for a user: its product, else its maker.
std::string Description(const SerialPortInfo& port) {
    return !port.product.empty() ? port.product : port.manufacturer;
}

}  // namespace

std::vector<PortChoice> PortChoices(const std::vector<SerialPortInfo>& ports) {
    std::vector<PortChoice> choices;
    std::vector<std::string> taken;
    const std::span<const std::string_view> templatePorts = TemplatePorts();
    for (size_t index = 0; index < templatePorts.size(); ++index) {
        const std::string portName = PortNameFromIndex(static_cast<int>(index));
        // A mapped entry says where it leads, so an adapter is told from a name with nothing
        // behind it.
        const std::string mapped = CSerialPort::MappedPortName(portName);
        choices.push_back(
            {std::string(templatePorts[index]) + (mapped.empty() ? "" : " (" + mapped + ")"),
             portName});
        taken.push_back(DeviceOf(portName));
    }
    for (const SerialPortInfo& port : ports) {
        const std::string portName = StableName(port);
        const std::string device = DeviceOf(portName);
        if (std::find(taken.begin(), taken.end(), device) != taken.end() ||
            std::find(taken.begin(), taken.end(), DeviceOf(port.devicePath)) != taken.end()) {
            continue;
        }
        const std::string description = Description(port);
        choices.push_back(
            {ShownName(portName) + (description.empty() ? "" : " (" + description + ")"),
             portName});
        taken.push_back(device);
    }
    return choices;
}

std::vector<PortChoice> KeepChosen(std::vector<PortChoice> fresh, const PortChoice* chosen) {
    if (chosen != nullptr && IndexOfPort(fresh, chosen->portName) < 0) {
        fresh.push_back(*chosen);
    }
    return fresh;
}

int IndexOfPort(const std::vector<PortChoice>& choices, const std::string& portName) {
    for (size_t index = 0; index < choices.size(); ++index) {
        if (choices[index].portName == portName) {
            return static_cast<int>(index);
        }
    }
    return -1;
}
