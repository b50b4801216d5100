// SPDX-License-Identifier: MIT
#pragma once
// The background of the lamp window under wine: every pixel differs from its neighbours and from
// every lamp colour, so a transparent pixel that shows anything but the background is caught.
// The Windows program paints it and the host test expects it.

#include <cstdint>

namespace lamp_pattern {

constexpr int kColumns = 6;
constexpr int kRows = 4;
constexpr int kLampSize = 20;  // larger than a cell: the cell is drawn centred, at (2, 2)
constexpr int kPitch = 24;
constexpr int kMargin = 4;
constexpr int kWidth = kMargin * 2 + kColumns * kPitch;
constexpr int kHeight = kMargin * 2 + kRows * kPitch;

// 0x00RRGGBB
constexpr uint32_t PatternAt(int x, int y) {
    const auto red = static_cast<uint32_t>(40 + (x * 7) % 50);
    const auto green = static_cast<uint32_t>(60 + (y * 11) % 50);
    const auto blue = static_cast<uint32_t>(90 + ((x + y) * 5) % 50);
    return (red << 16) | (green << 8) | blue;
}

// Lamp i (0..23) shows state i % 3 of colour row (i / 3) % 4 in shape i / 12: every cell once.
struct LampLook {
    int row;
    int state;
    int offset;
};

constexpr LampLook LookOf(int i) {
    return {((i / 3) % 4) * 16, i % 3, (i / 12) * 64};
}

constexpr int LampLeft(int i) {
    return kMargin + (i % kColumns) * kPitch;
}

constexpr int LampTop(int i) {
    return kMargin + (i / kColumns) * kPitch;
}

}  // namespace lamp_pattern
