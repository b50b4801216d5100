// SPDX-License-Identifier: MIT
#include "link/device_table.h"

#include <array>
#include <cstdio>

#include "link/chip_table.h"

namespace {

constexpr DeviceInfo DeviceOf(const ChipFacts& chip) {
    const bool hasAlias = chip.alias[0] != '\0';
    return {chip.deviceCode, chip.Label(), chip.flashBytes, {chip.mcu, hasAlias ? chip.alias : nullptr}};
}

// The host knows the chips of the one table, in its order.
constexpr auto kDevices = [] {
    std::array<DeviceInfo, std::size(kChipTable)> devices{};
    for (size_t i = 0; i < devices.size(); ++i) {
        devices[i] = DeviceOf(kChipTable[i]);
    }
    return devices;
}();

constexpr bool PageSizesFollowCodes() {
    for (const ChipFacts& chip : kChipTable) {
        if (PageSizeForCode(chip.deviceCode) != chip.pageBytes) {
            return false;
        }
    }
    return true;
}
static_assert(PageSizesFollowCodes(), "a host takes the page size from the device code alone");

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
