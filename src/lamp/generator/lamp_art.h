// SPDX-License-Identifier: MIT
#pragma once
// The drawn art of the lamp strip and its 4-bit BMP form. Only the strip tool uses this: the
// program reads the finished res/lamps.bmp and draws nothing of its own.

#include <cstdint>
#include <vector>

namespace lamp_art {

// 48 x 128 palette indices, top row first.
std::vector<uint8_t> StripIndices();

// The complete BMP file of the strip: bottom-up rows, 4 bits per pixel, standard palette.
std::vector<uint8_t> StripBmpFile();

}  // namespace lamp_art
