// SPDX-License-Identifier: MIT
#pragma once
// The 24 lamp pictures written out independently of the strip tool, as the art is defined:
// what every test compares the shipped bitmap and the screen against.

#include <cstdint>

namespace expected_lamp_art {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kKey = {255, 0, 255};

// The colour of pixel (x, y), both 0..15, of the cell for a colour row (0, 16, 32, 48),
// a state (0 lit, 1 dark, 2 grey) and a shape offset (0 round, 64 square).
Rgb CellPixel(int row, int state, int offset, int x, int y);

}  // namespace expected_lamp_art
