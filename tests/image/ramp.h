// SPDX-License-Identifier: MIT
#pragma once
// Test data for the conversion: `count` bytes counting up from `first`, so misplaced data shows.

#include <cstddef>
#include <cstdint>

#include "support/bytes.h"

inline Bytes Ramp(size_t count, uint8_t first = 0) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(first + i);
    }
    return bytes;
}
