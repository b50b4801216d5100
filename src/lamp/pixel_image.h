// SPDX-License-Identifier: MIT
#pragma once
// A plain image of 32-bit pixels 0xAARRGGBB, row after row with no padding: the layout of
// QImage::Format_ARGB32, so the Qt control can wrap one without copying.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kTransparent = 0x00000000u;
constexpr uint32_t kRgbMask = 0x00FFFFFFu;

constexpr uint32_t OpaqueRgb(uint8_t red, uint8_t green, uint8_t blue) {
    return kOpaque | (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
}

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    PixelImage() = default;
    PixelImage(int imageWidth, int imageHeight, uint32_t fill)
        : width(imageWidth),
          height(imageHeight),
          pixels(static_cast<size_t>(imageWidth) * static_cast<size_t>(imageHeight), fill) {}

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t At(int x, int y) const { return pixels[Index(x, y)]; }
    uint32_t& At(int x, int y) { return pixels[Index(x, y)]; }

private:
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    }
};
