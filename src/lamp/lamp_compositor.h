// SPDX-License-Identifier: MIT
#pragma once
// The lamp's draw without a window system: one strip cell composed over what an area already
// shows. Key-coloured cell pixels leave the area as it was; every other cell pixel replaces it.
// The Qt control runs it over a transparent layer; tests run it over patterned backgrounds.

#include "lamp/lamp_strip.h"
#include "lamp/pixel_image.h"

namespace lamp {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// The lamp's client rectangle inside the target image.
struct ClientRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where the cell's top-left corner goes, relative to the client area: centred (rounding
// towards the top-left) when the area is at least one cell in both directions, else at (0, 0).
Point CellPlacement(int clientWidth, int clientHeight);

// Draws `cell` of `strip` into `target`, clipped to the client rectangle and to the target.
// Parts of the cell that lie outside the strip draw nothing.
void DrawLamp(PixelImage& target, const ClientRect& client, const PixelImage& strip, Cell cell);

}  // namespace lamp
