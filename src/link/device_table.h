// SPDX-License-Identifier: MIT
#pragma once
// The devices a bootloader may report in its identify reply: their label and flash size. The
// page size is no column here: it follows from the code alone.

#include <cstdint>

struct DeviceInfo {
    uint8_t code;
    const char* text;  // the device label, as shown
    uint32_t flashSize;
};

// nullptr for a code outside the table.
const DeviceInfo* FindDevice(uint8_t code);

// The page size follows from the code alone, also for codes outside the table.
constexpr uint8_t PageSizeForCode(uint8_t code) {
    return code > 100 ? 128 : 64;
}
