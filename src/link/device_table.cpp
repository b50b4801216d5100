// SPDX-License-Identifier: MIT
#include "link/device_table.h"

#include <cstdio>

namespace {

constexpr DeviceInfo kDevices[] = {
    {0x62, "mega8", 8 * 1024, {"atmega8", "atmega8a"}},
    {0x63, "mega8515", 8 * 1024, {"atmega8515", nullptr}},
    {0x64, "mega8535", 8 * 1024, {"atmega8535", nullptr}},
    {0x82, "mega16", 16 * 1024, {"atmega16", "atmega16a"}},
    {0x91, "mega32", 32 * 1024, {"atmega32", "atmega32a"}},
};

}  // namespace

const DeviceInfo* FindDevice(uint8_t code) {
    for (const DeviceInfo& device : kDevices) {
        if (device.code == code) {
            return &device;
        }
    }
    return nullptr;
}

std::span<const DeviceInfo> Devices() {
    return kDevices;
}

namespace {

std::string CodeText(uint8_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

}  // namespace

std::string DeviceName(uint8_t code) {
    const DeviceInfo* device = FindDevice(code);
    return device != nullptr ? device->name : "unknown device " + CodeText(code);
}

std::string DeviceNameAndCode(uint8_t code) {
    const DeviceInfo* device = FindDevice(code);
    return device != nullptr ? DeviceName(code) + " (" + CodeText(code) + ")" : DeviceName(code);
}
