// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "ports/device_order.h"
#include "ports/port_list.h"

namespace fs = std::filesystem;

namespace {

// The serial_core attribute "type" of a UART slot: 0 (PORT_UNKNOWN) when no chip answered at
// its address, as for the spare ttyS slots the 8250 driver registers on every PC.
constexpr char kNoUartType[] = "0";

// Climbing from a tty to the USB device above it never needs more steps than this; the bound
// keeps a looped or malformed tree from walking for ever.
constexpr int kMaxAncestors = 16;

// The first line of a sysfs attribute, without its newline; nothing when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.pop_back();
    }
    return line;
}

std::string LinkTargetName(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

// The USB device a tty belongs to: the nearest ancestor of its device that has a vendor and a
// product id (the interface and the usb-serial port in between have none).
std::optional<fs::path> UsbDeviceOf(const fs::path& device, const fs::path& devicesRoot) {
    std::error_code error;
    fs::path dir = fs::canonical(device, error);
    if (error) {
        return std::nullopt;
    }
    for (int step = 0; step < kMaxAncestors; ++step) {
        const auto [end, _] = std::mismatch(devicesRoot.begin(), devicesRoot.end(), dir.begin());
        if (end != devicesRoot.end() || dir == devicesRoot) {
            return std::nullopt;
        }
        if (fs::exists(dir / "idVendor", error) && fs::exists(dir / "idProduct", error)) {
            return dir;
        }
        dir = dir.parent_path();
    }
    return std::nullopt;
}

// tty name -> the udev links that point at it.
std::map<std::string, std::vector<std::string>> ByIdLinks(const fs::path& root) {
    std::map<std::string, std::vector<std::string>> links;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(root / "dev/serial/by-id", error)) {
        const std::string target = LinkTargetName(entry.path());
        if (!target.empty()) {
            links[target].push_back("/dev/serial/by-id/" + entry.path().filename().string());
        }
    }
    for (auto& [name, paths] : links) {
        std::sort(paths.begin(), paths.end());
    }
    return links;
}

// The driver that owns the UART or adapter. Since Linux 6.5 a UART's tty hangs off "serial-base"
// port and controller devices whose drivers say nothing ("port", "ctrl"): look past them.
std::string DriverOf(const fs::path& device) {
    std::error_code error;
    fs::path dir = fs::canonical(device, error);
    if (error) {
        return "";
    }
    for (int step = 0; step < kMaxAncestors && LinkTargetName(dir / "subsystem") == "serial-base";
         ++step) {
        dir = dir.parent_path();
    }
    return LinkTargetName(dir / "driver");
}

std::optional<SerialPortInfo> DescribeTty(const fs::path& classEntry, const fs::path& devicesRoot) {
    const fs::path device = classEntry / "device";
    std::error_code error;
    // Virtual consoles, ptmx and the like belong to no device.
    if (!fs::exists(device, error)) {
        return std::nullopt;
    }
    if (ReadAttribute(classEntry / "type") == kNoUartType) {
        return std::nullopt;
    }
    SerialPortInfo info;
    info.devicePath = "/dev/" + classEntry.filename().string();
    info.driver = DriverOf(device);
    if (const std::optional<fs::path> usb = UsbDeviceOf(device, devicesRoot)) {
        info.usb = true;
        info.vendorId = ReadAttribute(*usb / "idVendor").value_or("");
        info.productId = ReadAttribute(*usb / "idProduct").value_or("");
        info.manufacturer = ReadAttribute(*usb / "manufacturer").value_or("");
        info.product = ReadAttribute(*usb / "product").value_or("");
        info.serialNumber = ReadAttribute(*usb / "serial").value_or("");
    }
    return info;
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPorts(const std::string& root) {
    const fs::path rootPath(root.empty() ? "/" : root);
    std::error_code error;
    const fs::path devicesRoot = fs::canonical(rootPath / "sys/devices", error);
    std::map<std::string, std::vector<std::string>> byId = ByIdLinks(rootPath);

    std::vector<SerialPortInfo> ports;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(rootPath / "sys/class/tty", error)) {
        if (std::optional<SerialPortInfo> info = DescribeTty(entry.path(), devicesRoot)) {
            info->byIdPaths = byId[entry.path().filename().string()];
            ports.push_back(std::move(*info));
        }
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return DeviceNameLess(a.devicePath, b.devicePath);
    });
    return ports;
}
