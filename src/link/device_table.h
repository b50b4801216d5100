// SPDX-License-Identifier: MIT
#pragma once
// The devices a bootloader may report in its identify reply: their name, flash size and the
// chips avr-gcc builds for them, taken from the chip table (link/chip_table.h). The page size
// is no column here: it follows from the code alone.

#include <cstdint>
#include <span>
#include <string>

struct DeviceInfo {
    uint8_t code;
    const char* name;  // as the device label shows it: "mega8"
    uint32_t flashSize;
    // The chips avr-gcc builds for that report this code: the A parts are the same die.
    const char* chips[2];
};

// nullptr for a code outside the table.
const DeviceInfo* FindDevice(uint8_t code);
// Every row, in the table's order.
std::span<const DeviceInfo> Devices();

// How a message names the device of a code: "mega8", or "unknown device 0x7F" outside the
// table (the dialog's own "Device: unknown" label is another matter: it means no answer).
std::string DeviceName(uint8_t code);
// The same with the code given for a known device too: "mega8 (0x62)".
std::string DeviceNameAndCode(uint8_t code);

// The page size follows from the code alone, also for codes outside the table.
constexpr uint8_t PageSizeForCode(uint8_t code) {
    return code > 100 ? 128 : 64;
}
