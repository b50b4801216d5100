// SPDX-License-Identifier: MIT
#include "dialog/address_text.h"

#include <algorithm>
#include <cstdlib>

bool IsAddressText(const std::string& text) {
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > kAddressMaximum) {
            return false;
        }
    }
    return true;
}

uint8_t AddressFromText(const std::string& text) {
    return static_cast<uint8_t>(std::atoi(text.c_str()));
}

std::optional<uint8_t> ParseAddress(const std::string& text) {
    if (text.empty() || !IsAddressText(text)) {
        return std::nullopt;
    }
    return AddressFromText(text);
}
