// SPDX-License-Identifier: MIT
#pragma once
// Writes palette indices as an uncompressed 4-bit BMP that any image viewer opens.

#include <array>
#include <cstdint>
#include <vector>

#include "lamp/generator/standard_palette.h"

namespace lamp_art {

// `indices` holds width x height values below 16, top row first.
std::vector<uint8_t> WriteBmp4(int width, int height, const std::vector<uint8_t>& indices,
                               const std::array<PaletteColour, 16>& palette);

}  // namespace lamp_art
