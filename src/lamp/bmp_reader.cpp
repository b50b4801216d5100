// SPDX-License-Identifier: MIT
#include "lamp/bmp_reader.h"

#include <cstddef>

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER; the later V4/V5 headers extend it
constexpr uint16_t kBitsPerPixel = 4;
constexpr uint32_t kPaletteSize = 1u << kBitsPerPixel;
constexpr uint32_t kUncompressed = 0;  // BI_RGB
constexpr int32_t kMaxSide = 4096;     // far above any picture we draw; bounds the allocation

uint16_t Read16(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t Read32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
           (uint32_t{bytes[at + 3]} << 24);
}

int32_t ReadSigned32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<int32_t>(Read32(bytes, at));
}

}  // namespace

const char* BmpErrorText(BmpError error) {
    switch (error) {
        case BmpError::kNone:
            return "no error";
        case BmpError::kTruncated:
            return "the bitmap file ends before its data";
        case BmpError::kNotBitmap:
            return "not a BMP file (no \"BM\" signature)";
        case BmpError::kUnsupportedHeader:
            return "unsupported bitmap header (need BITMAPINFOHEADER or later, one plane)";
        case BmpError::kUnsupportedFormat:
            return "unsupported pixel format (need 4 bits per pixel, uncompressed)";
        case BmpError::kBadDimensions:
            return "bitmap width or height is zero or too large";
        case BmpError::kBadPalette:
            return "bitmap palette has more than 16 colours";
        case BmpError::kBadPixelIndex:
            return "a pixel refers to a colour beyond the palette";
    }
    return "unknown bitmap error";
}

BmpError ReadBmp(std::span<const uint8_t> file, PixelImage* image) {
    if (file.size() < kFileHeaderSize + kInfoHeaderSize) {
        return file.size() >= 2 && (file[0] != 'B' || file[1] != 'M') ? BmpError::kNotBitmap
                                                                      : BmpError::kTruncated;
    }
    if (file[0] != 'B' || file[1] != 'M') {
        return BmpError::kNotBitmap;
    }
    const uint32_t dataOffset = Read32(file, 10);
    const uint32_t headerSize = Read32(file, kFileHeaderSize);
    if (headerSize < kInfoHeaderSize || Read16(file, kFileHeaderSize + 12) != 1) {
        return BmpError::kUnsupportedHeader;
    }
    if (Read16(file, kFileHeaderSize + 14) != kBitsPerPixel ||
        Read32(file, kFileHeaderSize + 16) != kUncompressed) {
        return BmpError::kUnsupportedFormat;
    }
    const int32_t width = ReadSigned32(file, kFileHeaderSize + 4);
    const int64_t storedHeight = ReadSigned32(file, kFileHeaderSize + 8);
    // A negative height stores the top row first.
    const bool topDown = storedHeight < 0;
    const int64_t absoluteHeight = topDown ? -storedHeight : storedHeight;
    if (width <= 0 || width > kMaxSide || absoluteHeight == 0 || absoluteHeight > kMaxSide) {
        return BmpError::kBadDimensions;
    }
    const int height = static_cast<int>(absoluteHeight);
    const uint32_t coloursUsed = Read32(file, kFileHeaderSize + 32);
    if (coloursUsed > kPaletteSize) {
        return BmpError::kBadPalette;
    }
    const uint32_t paletteCount = coloursUsed == 0 ? kPaletteSize : coloursUsed;
    const size_t paletteOffset = kFileHeaderSize + size_t{headerSize};
    const size_t rowBytes = (static_cast<size_t>(width) * kBitsPerPixel + 31) / 32 * 4;
    if (paletteOffset + size_t{paletteCount} * 4 > file.size() || dataOffset > file.size() ||
        file.size() - dataOffset < rowBytes * static_cast<size_t>(height)) {
        return BmpError::kTruncated;
    }

    uint32_t palette[kPaletteSize] = {};
    for (uint32_t i = 0; i < paletteCount; ++i) {
        const size_t at = paletteOffset + size_t{i} * 4;  // blue, green, red, reserved
        palette[i] = OpaqueRgb(file[at + 2], file[at + 1], file[at]);
    }

    PixelImage decoded(width, height, kOpaque);
    for (int y = 0; y < height; ++y) {
        const int storedRow = topDown ? y : height - 1 - y;
        const size_t rowStart = dataOffset + static_cast<size_t>(storedRow) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const uint8_t pair = file[rowStart + static_cast<size_t>(x) / 2];
            const uint32_t index = x % 2 == 0 ? pair >> 4 : pair & 0x0Fu;
            if (index >= paletteCount) {
                return BmpError::kBadPixelIndex;
            }
            decoded.At(x, y) = palette[index];
        }
    }
    *image = std::move(decoded);
    return BmpError::kNone;
}
