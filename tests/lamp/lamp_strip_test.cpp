// SPDX-License-Identifier: MIT
// The shipped strip: a real 4-bit BMP, the 24 pictures exactly as drawn, the file the strip
// tool writes, and a reader that refuses damaged files instead of drawing from them.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "expected_lamp_art.h"
#include "lamp/bmp_reader.h"
#include "lamp/generator/lamp_art.h"
#include "lamp/lamp_strip.h"
#include "support/paths.h"

namespace {

using expected_lamp_art::Rgb;

constexpr int kRows[] = {0, 16, 32, 48};
constexpr int kStates[] = {0, 1, 2};
constexpr int kOffsets[] = {0, 64};

std::vector<uint8_t> ShippedFile() {
    std::ifstream in(test_paths::SourceDir() + "/res/lamps.bmp", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
           (uint32_t{bytes[at + 3]} << 24);
}

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

Rgb ToRgb(uint32_t pixel) {
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
            static_cast<uint8_t>(pixel)};
}

TEST(LampStripFile, IsAFourBitBmpWithTheStandardPalette) {
    const std::vector<uint8_t> file = ShippedFile();
    ASSERT_GE(file.size(), 118u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 14), 40u);                   // BITMAPINFOHEADER
    EXPECT_EQ(Le32(file, 18), 48u);                   // width
    EXPECT_EQ(Le32(file, 22), 128u);                  // height, bottom-up
    EXPECT_EQ(file[28] | (file[29] << 8), 4);         // bits per pixel
    EXPECT_EQ(Le32(file, 30), 0u);                    // uncompressed
    EXPECT_EQ(Le32(file, 10), 14u + 40u + 16u * 4u);  // pixels follow the palette
    EXPECT_EQ(file.size(), 14u + 40u + 16u * 4u + 24u * 128u);

    const std::array<Rgb, 16> standard = {{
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
    for (size_t i = 0; i < standard.size(); ++i) {
        const size_t at = 54 + i * 4;  // blue, green, red, reserved
        EXPECT_EQ((Rgb{file[at + 2], file[at + 1], file[at]}), standard[i])
            << "palette entry " << i;
    }
}

TEST(LampStripFile, HoldsAllTwentyFourPicturesPixelForPixel) {
    PixelImage strip;
    ASSERT_EQ(ReadBmp(ShippedFile(), &strip), BmpError::kNone);
    ASSERT_EQ(strip.width, 48);
    ASSERT_EQ(strip.height, 128);
    for (int offset : kOffsets) {
        for (int row : kRows) {
            for (int state : kStates) {
                const int left = state * 16;
                const int top = row + offset;
                for (int y = 0; y < 16; ++y) {
                    for (int x = 0; x < 16; ++x) {
                        ASSERT_EQ(ToRgb(strip.At(left + x, top + y)),
                                  expected_lamp_art::CellPixel(row, state, offset, x, y))
                            << "cell row " << row << " state " << state << " offset " << offset
                            << " at (" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
}

// The program carries the file as built; the strip tool must still write exactly that file,
// so the art and the bitmap cannot drift apart.
TEST(LampStripFile, IsWhatTheStripToolWritesAndWhatTheProgramCarries) {
    const std::vector<uint8_t> file = ShippedFile();
    EXPECT_EQ(lamp_art::StripBmpFile(), file);
    const std::span<const uint8_t> carried = lamp::StripBmpFile();
    EXPECT_EQ(std::vector<uint8_t>(carried.begin(), carried.end()), file);
    EXPECT_EQ(lamp::StripPixels().width, 48);
    EXPECT_EQ(lamp::StripPixels().height, 128);
}

// The program's own loader refuses what the reader refuses, and a readable picture of the
// wrong size, with a reason, and hands the lamps nothing to cut cells from.
TEST(LampStripFile, LoaderSaysWhyAFileCannotServeAsTheStrip) {
    const lamp::StripLoad shipped = lamp::LoadStrip(ShippedFile());
    EXPECT_EQ(shipped.error, "");
    EXPECT_EQ(shipped.pixels.width, 48);
    EXPECT_EQ(shipped.pixels.height, 128);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"cut short", [](auto& f) { f.resize(60); }, "cannot be read: the bitmap file ends"},
        {"not a bitmap", [](auto& f) { f[0] = 'X'; }, "cannot be read: not a BMP file"},
        // 127 rows of the same data still read, but every cell would start a row off.
        {"a row short", [](auto& f) { PutLe32(f, 22, 127); }, "is 48 x 127 pixels, not 48 x 128"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = ShippedFile();
        c.damage(file);
        const lamp::StripLoad load = lamp::LoadStrip(file);
        EXPECT_NE(load.error.find(c.reason), std::string::npos) << c.what << ": " << load.error;
        EXPECT_NE(load.error.find("lamp strip"), std::string::npos) << c.what;
        EXPECT_EQ(load.pixels.width, 0) << c.what;
        EXPECT_TRUE(load.pixels.pixels.empty()) << c.what;
    }
}

TEST(BmpReader, ReadsTopDownRowsTheSameAsBottomUp) {
    std::vector<uint8_t> file = ShippedFile();
    const size_t rowBytes = 24;
    const size_t dataOffset = Le32(file, 10);
    std::vector<uint8_t> flipped(file.begin(), file.begin() + static_cast<long>(dataOffset));
    for (size_t row = 128; row-- > 0;) {
        const auto start = file.begin() + static_cast<long>(dataOffset + row * rowBytes);
        flipped.insert(flipped.end(), start, start + static_cast<long>(rowBytes));
    }
    PutLe32(flipped, 22, static_cast<uint32_t>(-128));

    PixelImage bottomUp;
    PixelImage topDown;
    ASSERT_EQ(ReadBmp(file, &bottomUp), BmpError::kNone);
    ASSERT_EQ(ReadBmp(flipped, &topDown), BmpError::kNone);
    EXPECT_EQ(topDown.pixels, bottomUp.pixels);
}

TEST(BmpReader, RefusesDamagedOrUnsupportedFiles) {
    using Damage = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Damage damage;
        BmpError error;
    };
    const Case cases[] = {
        {"empty", [](auto& f) { f.clear(); }, BmpError::kTruncated},
        {"signature only", [](auto& f) { f.resize(2); }, BmpError::kTruncated},
        {"short and not a bitmap",
         [](auto& f) {
             f = {'P', 'N', 'G'};
         },
         BmpError::kNotBitmap},
        {"wrong signature", [](auto& f) { f[0] = 'X'; }, BmpError::kNotBitmap},
        {"core header", [](auto& f) { PutLe32(f, 14, 12); }, BmpError::kUnsupportedHeader},
        {"two planes", [](auto& f) { f[26] = 2; }, BmpError::kUnsupportedHeader},
        {"8 bits per pixel", [](auto& f) { f[28] = 8; }, BmpError::kUnsupportedFormat},
        {"run-length coded", [](auto& f) { PutLe32(f, 30, 2); }, BmpError::kUnsupportedFormat},
        {"zero width", [](auto& f) { PutLe32(f, 18, 0); }, BmpError::kBadDimensions},
        {"negative width", [](auto& f) { PutLe32(f, 18, static_cast<uint32_t>(-48)); },
         BmpError::kBadDimensions},
        {"zero height", [](auto& f) { PutLe32(f, 22, 0); }, BmpError::kBadDimensions},
        {"huge width", [](auto& f) { PutLe32(f, 18, 1u << 30); }, BmpError::kBadDimensions},
        {"most negative height", [](auto& f) { PutLe32(f, 22, 0x80000000u); },
         BmpError::kBadDimensions},
        {"17 palette colours", [](auto& f) { PutLe32(f, 46, 17); }, BmpError::kBadPalette},
        {"pixel beyond an 8-colour palette", [](auto& f) { PutLe32(f, 46, 8); },
         BmpError::kBadPixelIndex},
        {"last byte missing", [](auto& f) { f.pop_back(); }, BmpError::kTruncated},
        {"header cut short", [](auto& f) { f.resize(40); }, BmpError::kTruncated},
        {"palette cut short", [](auto& f) { f.resize(60); }, BmpError::kTruncated},
        {"pixel offset past the end", [](auto& f) { PutLe32(f, 10, UINT32_MAX); },
         BmpError::kTruncated},
        {"taller than its data", [](auto& f) { PutLe32(f, 22, 129); }, BmpError::kTruncated},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = ShippedFile();
        c.damage(file);
        PixelImage image(3, 2, 0x12345678);
        EXPECT_EQ(ReadBmp(file, &image), c.error) << c.what;
        EXPECT_EQ(image.width, 3) << c.what << ": image changed on failure";
        EXPECT_EQ(image.pixels, std::vector<uint32_t>(6, 0x12345678)) << c.what;
        EXPECT_STRNE(BmpErrorText(c.error), "unknown bitmap error");
    }
}

}  // namespace
