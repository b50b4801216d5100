// SPDX-License-Identifier: MIT
#pragma once
// The three status lamps as one value, for the file-selection tables of both toolkits.

#include <ostream>

#include "lamp/lamp_codes.h"

constexpr int kLit = LampCodes::LampLit;
constexpr int kGrey = LampCodes::LampGrey;

struct LampStates {
    int hex;
    int bin;
    int encrypt;
    bool operator==(const LampStates&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LampStates& s) {
    return out << "hex " << s.hex << ", bin " << s.bin << ", encryption " << s.encrypt;
}
