// SPDX-License-Identifier: MIT
#pragma once
// Reads an uncompressed 4-bit palette BMP (the form of the lamp strip) into opaque pixels.
// Anything else, and any damaged file, is refused with a reason instead of drawing garbage.

#include <cstdint>
#include <span>

#include "lamp/pixel_image.h"

enum class BmpError {
    kNone,
    kTruncated,
    kNotBitmap,
    kUnsupportedHeader,
    kUnsupportedFormat,
    kBadDimensions,
    kBadPalette,
    kBadPixelIndex,
};

const char* BmpErrorText(BmpError error);

// On success *image holds the picture top row first; on failure *image is left unchanged.
BmpError ReadBmp(std::span<const uint8_t> file, PixelImage* image);
