// SPDX-License-Identifier: MIT
#include "dialog/link_choice.h"

#include <cstdlib>

std::string PortNameFromIndex(int comboIndex) {
    const unsigned number = static_cast<unsigned>(static_cast<uint8_t>(comboIndex)) + 1;
    return "com" + std::to_string(number);
}

uint32_t WakeBaudFromText(const std::string& text) {
    return static_cast<uint32_t>(std::atol(text.c_str()));
}
