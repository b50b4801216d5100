// SPDX-License-Identifier: MIT
#pragma once
// The lamp strip, bitmap resource 130: 24 pictures of 16 x 16 pixels in a 48 x 128 bitmap.
// Columns are the lamp state, rows the colour row plus the shape offset; magenta is the
// transparent key.

#include <cstdint>
#include <span>
#include <string>

#include "lamp/pixel_image.h"

namespace lamp {

constexpr int kCellSize = 16;
constexpr int kStripWidth = 48;
constexpr int kStripHeight = 128;
constexpr uint32_t kKeyRgb = 0xFF00FF;

struct Cell {
    int x = 0;
    int y = 0;
    bool operator==(const Cell&) const = default;
};

constexpr Cell CellOf(int row, int state, int offset) {
    return {state * kCellSize, row + offset};
}

constexpr bool IsKey(uint32_t pixel) {
    return (pixel & kRgbMask) == kKeyRgb;
}

// The 4-bit BMP file of res/lamps.bmp, compiled into the program.
std::span<const uint8_t> StripBmpFile();

struct StripLoad {
    PixelImage pixels;  // empty (0 x 0) when the file cannot serve as the strip
    std::string error;  // why not; "" when it can
};

// A BMP file decoded as the lamp strip: it must read and be 48 x 128 pixels, or every cell
// would be cut from the wrong place.
StripLoad LoadStrip(std::span<const uint8_t> file);

// The strip decoded once from StripBmpFile() and shared read-only by every lamp. Should the
// compiled-in file not serve, the reason goes to stderr once and the lamps draw nothing.
const PixelImage& StripPixels();

}  // namespace lamp
