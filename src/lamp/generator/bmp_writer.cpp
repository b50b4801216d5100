// SPDX-License-Identifier: MIT
#include "lamp/generator/bmp_writer.h"

#include <cstddef>

namespace lamp_art {
namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kPaletteBytes = 16 * 4;
constexpr uint16_t kBitsPerPixel = 4;

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFFu);
    Put16(out, value >> 16);
}

}  // namespace

std::vector<uint8_t> WriteBmp4(int width, int height, const std::vector<uint8_t>& indices,
                               const std::array<PaletteColour, 16>& palette) {
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * kBitsPerPixel + 31) / 32 * 4;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
    const uint32_t dataOffset = kFileHeaderSize + kInfoHeaderSize + kPaletteBytes;

    std::vector<uint8_t> out;
    out.reserve(dataOffset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, dataOffset + imageBytes);
    Put32(out, 0);  // reserved
    Put32(out, dataOffset);

    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));  // positive: rows stored bottom-up
    Put16(out, 1);                              // planes
    Put16(out, kBitsPerPixel);
    Put32(out, 0);  // BI_RGB, uncompressed
    Put32(out, imageBytes);
    Put32(out, 0);  // no preferred resolution
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(palette.size()));
    Put32(out, 0);  // all colours important

    for (const PaletteColour& colour : palette) {
        out.push_back(colour.blue);
        out.push_back(colour.green);
        out.push_back(colour.red);
        out.push_back(0);
    }

    for (int y = height - 1; y >= 0; --y) {
        const size_t rowStart = out.size();
        for (int x = 0; x < width; x += 2) {
            const size_t at =
                static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            const uint8_t high = indices[at];
            const uint8_t low = x + 1 < width ? indices[at + 1] : 0;
            out.push_back(static_cast<uint8_t>((high << 4) | (low & 0x0F)));
        }
        out.resize(rowStart + rowBytes, 0);
    }
    return out;
}

}  // namespace lamp_art
