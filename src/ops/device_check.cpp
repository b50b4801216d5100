// SPDX-License-Identifier: MIT
#include "ops/device_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "link/device_table.h"

namespace {

struct DeviceNaming {
    uint8_t code;
    const char* label;  // as the device label shows it
    // The chips avr-gcc builds for that report this code: the A parts are the same die.
    const char* chips[2];
};

constexpr DeviceNaming kNamings[] = {
    {0x62, "mega8", {"atmega8", "atmega8a"}},    {0x63, "mega8515", {"atmega8515", nullptr}},
    {0x64, "mega8535", {"atmega8535", nullptr}}, {0x82, "mega16", {"atmega16", "atmega16a"}},
    {0x91, "mega32", {"atmega32", "atmega32a"}},
};

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool Names(const DeviceNaming& naming, const std::string& lower) {
    return lower == naming.label || std::ranges::any_of(naming.chips, [&](const char* chip) {
               return chip != nullptr && lower == chip;
           });
}

std::string TargetName(uint8_t code) {
    if (const DeviceInfo* device = FindDevice(code)) {
        return std::string("a ") + (device->text + std::strlen("Device: "));
    }
    char text[48];
    std::snprintf(text, sizeof text, "a device of code 0x%02X", code);
    return text;
}

}  // namespace

std::optional<uint8_t> DeviceCodeForName(std::string_view name) {
    const std::string lower = Lower(name);
    for (const DeviceNaming& naming : kNamings) {
        if (Names(naming, lower)) {
            return naming.code;
        }
    }
    return std::nullopt;
}

std::string DeviceNames() {
    std::string names;
    for (const DeviceNaming& naming : kNamings) {
        names += (names.empty() ? "" : ", ") + std::string(naming.label);
    }
    return names;
}

std::string DeviceMismatch(const std::string& path, const std::string& builtFor,
                           const std::string& expected, uint8_t code) {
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
    if (builtFor.empty() || expected.empty() ||
        DeviceCodeForName(builtFor) == DeviceCodeForName(expected)) {
        return "";
    }
    return path + " is built for the " + builtFor + ", not for the " + expected + " (--expect)";
}
