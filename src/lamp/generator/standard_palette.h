// SPDX-License-Identifier: MIT
#pragma once
// The standard 16-colour palette of 4-bit bitmaps, in its usual order.

#include <array>
#include <cstdint>

namespace lamp_art {

struct PaletteColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

enum PaletteIndex : uint8_t {
    kBlack,
    kMaroon,
    kGreen,
    kOlive,
    kNavy,
    kPurple,
    kTeal,
    kSilver,
    kGrey,
    kRed,
    kLime,
    kYellow,
    kBlue,
    kMagenta,
    kCyan,
    kWhite,
};

constexpr std::array<PaletteColour, 16> kStandardPalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

}  // namespace lamp_art
