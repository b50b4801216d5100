// SPDX-License-Identifier: MIT
#include "link/device_table.h"

namespace {

constexpr DeviceInfo kDevices[] = {
    {0x62, "Device: mega8", 8 * 1024},    {0x63, "Device: mega8515", 8 * 1024},
    {0x64, "Device: mega8535", 8 * 1024}, {0x82, "Device: mega16", 16 * 1024},
    {0x91, "Device: mega32", 32 * 1024},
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
