// SPDX-License-Identifier: MIT
#include "ops/device_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "link/device_table.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for a negative value, which a
// plain char above 0x7F can be.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// `lower` must already be in lower case, since the table's own strings are compared as they stand.
// Null entries in `chips` are skipped: comparing a std::string with a null pointer is undefined.
bool Names(const DeviceInfo& device, const std::string& lower) {
    return lower == device.name || std::ranges::any_of(device.chips, [&](const char* chip) {
               return chip != nullptr && lower == chip;
           });
}

std::string TargetName(uint8_t code) {
    if (const DeviceInfo* device = FindDevice(code)) {
        return std::string("a ") + device->name;
    }
    char text[48];
    std::snprintf(text, sizeof text, "a device of code 0x%02X", code);
    return text;
}

}  // namespace

// The table is searched in order and the first entry that matches gives the code.
std::optional<uint8_t> DeviceCodeForName(std::string_view name) {
    const std::string lower = Lower(name);
    for (const DeviceInfo& device : Devices()) {
        if (Names(device, lower)) {
            return device.code;
        }
    }
    return std::nullopt;
}

std::string DeviceNames() {
    std::string names;
    for (const DeviceInfo& device : Devices()) {
        names += (names.empty() ? "" : ", ") + std::string(device.name);
    }
    return names;
}

std::string DeviceMismatch(const std::string& path, const std::string& builtFor,
                           const std::string& expected, uint8_t code) {
    // A name the table does not know gives nullopt, which is unequal to any code, so an image for
    // an unknown chip is refused too. The file's own chip is tested before the user's expectation,
    // and only the first mismatch is told.
    if (!builtFor.empty() && DeviceCodeForName(builtFor) != code) {
        return path + " is built for the " + builtFor + "; the target is " + TargetName(code);
    }
    if (!expected.empty() && DeviceCodeForName(expected) != code) {
        return path + " is for the " + expected + " (--expect); the target is " + TargetName(code);
    }
    return "";
}

std::string ExpectationMismatch(const std::string& path, const std::string& builtFor,
                                const std::string& expected) {
    // Codes are compared, not spellings, so a label's name and a chip's name for the same device
    // agree.
    if (builtFor.empty() || expected.empty() ||
        DeviceCodeForName(builtFor) == DeviceCodeForName(expected)) {
        return "";
    }
    return path + " is built for the " + builtFor + ", not for the " + expected + " (--expect)";
}
