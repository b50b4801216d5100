// SPDX-License-Identifier: MIT
#include "lamp/generator/lamp_art.h"

#include <cstddef>

#include "lamp/generator/bmp_writer.h"
#include "lamp/generator/standard_palette.h"
#include "lamp/lamp_strip.h"

namespace lamp_art {
namespace {

// Key: '-' magenta (transparent), 'g' grey, 'w' white, 's' silver, 'F' the cell's fill.
constexpr const char* kRoundPicture[lamp::kCellSize] = {
    "----------------", "----------------", "------ggg-------", "----ggsssgg-----",
    "---gssFFFssw----", "---gsFFFFFsw----", "--gsFFwwFFFsw---", "--gsFwFFFFFsw---",
    "--gsFFFFFFFsw---", "---gsFFFFFsw----", "---gssFFFssw----", "----wwsssww-----",
    "------www-------", "----------------", "----------------", "----------------",
};

constexpr const char* kSquarePicture[lamp::kCellSize] = {
    "----------------", "----------------", "--wwwwwwwwwww---", "--wsssssssssg---",
    "--wsFFFFFFFsg---", "--wsFFFFFFFsg---", "--wsFFFFFFFsg---", "--wsFFFFFFFsg---",
    "--wsFFFFFFFsg---", "--wsFFFFFFFsg---", "--wsFFFFFFFsg---", "--wsssssssssg---",
    "--ggggggggggg---", "----------------", "----------------", "----------------",
};

constexpr int kColourRows = 4;
constexpr int kStates = 3;

// Fill by colour row (red, green, yellow, blue) and state (lit, dark, grey).
constexpr PaletteIndex kFill[kColourRows][kStates] = {
    {kRed, kMaroon, kGrey},
    {kLime, kGreen, kGrey},
    {kYellow, kOlive, kGrey},
    {kBlue, kNavy, kGrey},
};

uint8_t IndexOf(char key, PaletteIndex fill) {
    switch (key) {
        case 'g':
            return kGrey;
        case 'w':
            return kWhite;
        case 's':
            return kSilver;
        case 'F':
            return fill;
        default:
            return kMagenta;
    }
}

}  // namespace

std::vector<uint8_t> StripIndices() {
    std::vector<uint8_t> strip(static_cast<size_t>(lamp::kStripWidth * lamp::kStripHeight),
                               kMagenta);
    const char* const* shapes[] = {kRoundPicture, kSquarePicture};
    for (int shape = 0; shape < 2; ++shape) {
        for (int colour = 0; colour < kColourRows; ++colour) {
            for (int state = 0; state < kStates; ++state) {
                const int top = shape * kColourRows * lamp::kCellSize + colour * lamp::kCellSize;
                const int left = state * lamp::kCellSize;
                for (int y = 0; y < lamp::kCellSize; ++y) {
                    for (int x = 0; x < lamp::kCellSize; ++x) {
                        const size_t at =
                            static_cast<size_t>((top + y) * lamp::kStripWidth + left + x);
                        strip[at] = IndexOf(shapes[shape][y][x], kFill[colour][state]);
                    }
                }
            }
        }
    }
    return strip;
}

std::vector<uint8_t> StripBmpFile() {
    return WriteBmp4(lamp::kStripWidth, lamp::kStripHeight, StripIndices(), kStandardPalette);
}

}  // namespace lamp_art
