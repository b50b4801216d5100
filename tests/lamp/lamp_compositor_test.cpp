// SPDX-License-Identifier: MIT
// Composing a strip cell over a background: key pixels show the background, every other pixel
// the cell, centred only when the client holds a whole cell, always clipped to the client.

#include "lamp/lamp_compositor.h"

#include <gtest/gtest.h>

#include "lamp/lamp_strip.h"

namespace {

using lamp::CellOf;
using lamp::ClientRect;
using lamp::DrawLamp;
using lamp::Point;

constexpr int kRows[] = {0, 16, 32, 48};
constexpr int kStates[] = {0, 1, 2};
constexpr int kOffsets[] = {0, 64};

// Distinct from its neighbours and from every strip colour.
uint32_t PatternAt(int x, int y) {
    return OpaqueRgb(static_cast<uint8_t>(30 + (x * 9) % 60), static_cast<uint8_t>(70 + y % 40),
                     static_cast<uint8_t>(101 + (x * 3 + y * 5) % 50));
}

PixelImage Patterned(int width, int height) {
    PixelImage image(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.At(x, y) = PatternAt(x, y);
        }
    }
    return image;
}

const PixelImage& Strip() {
    const PixelImage& strip = lamp::StripPixels();
    EXPECT_EQ(strip.width, 48) << "the compiled-in strip did not decode";
    return strip;
}

TEST(LampCompositor, CentresOnlyWhenTheClientHoldsAWholeCell) {
    struct Case {
        int width;
        int height;
        Point placement;
    };
    const Case cases[] = {
        {12, 13, {0, 0}}, {16, 15, {0, 0}}, {15, 16, {0, 0}}, {0, 0, {0, 0}},    {16, 16, {0, 0}},
        {17, 17, {0, 0}}, {20, 20, {2, 2}}, {19, 18, {1, 1}}, {48, 21, {16, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lamp::CellPlacement(c.width, c.height), c.placement)
            << c.width << " x " << c.height;
    }
}

TEST(LampCompositor, KeyPixelsShowTheBackgroundAndAllOthersTheCell) {
    constexpr ClientRect kClient{8, 5, 16, 16};
    for (int offset : kOffsets) {
        for (int row : kRows) {
            for (int state : kStates) {
                PixelImage target = Patterned(32, 28);
                const lamp::Cell cell = CellOf(row, state, offset);
                DrawLamp(target, kClient, Strip(), cell);
                int opaque = 0;
                for (int y = 0; y < target.height; ++y) {
                    for (int x = 0; x < target.width; ++x) {
                        const int cx = x - kClient.left;
                        const int cy = y - kClient.top;
                        const bool inCell = cx >= 0 && cy >= 0 && cx < 16 && cy < 16;
                        const uint32_t source = inCell ? Strip().At(cell.x + cx, cell.y + cy) : 0;
                        const bool shown = inCell && !lamp::IsKey(source);
                        opaque += shown ? 1 : 0;
                        ASSERT_EQ(target.At(x, y), shown ? source : PatternAt(x, y))
                            << "cell row " << row << " state " << state << " offset " << offset
                            << " at (" << x << ", " << y << ")";
                    }
                }
                EXPECT_GT(opaque, 80) << "the lamp itself must be drawn";
            }
        }
    }
}

TEST(LampCompositor, ClipsToTheClientAndCentresAsTheClientSizeSays) {
    struct Case {
        int width;
        int height;
        Point placement;
    };
    const Case cases[] = {{12, 13, {0, 0}}, {16, 15, {0, 0}}, {20, 20, {2, 2}}, {17, 17, {0, 0}}};
    constexpr int kLeft = 5;
    constexpr int kTop = 7;
    for (int offset : kOffsets) {
        const lamp::Cell cell = CellOf(48, 0, offset);
        for (const Case& c : cases) {
            PixelImage target = Patterned(40, 40);
            DrawLamp(target, {kLeft, kTop, c.width, c.height}, Strip(), cell);
            for (int y = 0; y < target.height; ++y) {
                for (int x = 0; x < target.width; ++x) {
                    const bool inClient =
                        x >= kLeft && y >= kTop && x < kLeft + c.width && y < kTop + c.height;
                    const int cx = x - kLeft - c.placement.x;
                    const int cy = y - kTop - c.placement.y;
                    const bool inCell = cx >= 0 && cy >= 0 && cx < 16 && cy < 16;
                    uint32_t want = PatternAt(x, y);
                    if (inClient && inCell && !lamp::IsKey(Strip().At(cell.x + cx, cell.y + cy))) {
                        want = Strip().At(cell.x + cx, cell.y + cy);
                    }
                    ASSERT_EQ(target.At(x, y), want) << c.width << " x " << c.height << " offset "
                                                     << offset << " at (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// The lamp's outline is the same in every cell of a shape, so drawing one state over another
// (as a redraw over the old screen does) leaves exactly the new picture.
TEST(LampCompositor, RedrawInTheSameShapeReplacesTheOldPicture) {
    constexpr ClientRect kClient{0, 0, 16, 16};
    for (int offset : kOffsets) {
        for (int before = 0; before < 12; ++before) {
            for (int after = 0; after < 12; ++after) {
                const lamp::Cell old = CellOf(kRows[before / 3], kStates[before % 3], offset);
                const lamp::Cell now = CellOf(kRows[after / 3], kStates[after % 3], offset);
                PixelImage redrawn = Patterned(16, 16);
                DrawLamp(redrawn, kClient, Strip(), old);
                DrawLamp(redrawn, kClient, Strip(), now);
                PixelImage fresh = Patterned(16, 16);
                DrawLamp(fresh, kClient, Strip(), now);
                ASSERT_EQ(redrawn.pixels, fresh.pixels)
                    << "offset " << offset << ", cell " << before << " then " << after;
            }
        }
    }
}

TEST(LampCompositor, StaysInsideTargetAndStrip) {
    // A client hanging over the target's top-left corner: only the part inside is drawn.
    PixelImage target = Patterned(10, 10);
    const lamp::Cell square = CellOf(48, 0, 64);
    DrawLamp(target, {-4, -4, 16, 16}, Strip(), square);
    EXPECT_EQ(target.At(0, 0), Strip().At(square.x + 4, square.y + 4));
    EXPECT_EQ(target.At(9, 9), PatternAt(9, 9)) << "cell (13, 13) is key colour";

    // Cells beyond the strip are not in any table; they draw nothing rather than read past it.
    const PixelImage untouched = Patterned(20, 20);
    for (const lamp::Cell cell : {CellOf(0, 3, 0), CellOf(120, 0, 64), CellOf(-16, -1, 0)}) {
        PixelImage image = untouched;
        DrawLamp(image, {0, 0, 20, 20}, Strip(), cell);
        EXPECT_EQ(image.pixels, untouched.pixels) << "cell at " << cell.x << ", " << cell.y;
    }

    // An empty strip (one that failed to load) draws nothing.
    PixelImage image = untouched;
    DrawLamp(image, {0, 0, 20, 20}, PixelImage(), square);
    EXPECT_EQ(image.pixels, untouched.pixels);
}

}  // namespace
