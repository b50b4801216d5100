// SPDX-License-Identifier: MIT
#pragma once
// What the screen shows, read back through the screen's own device context: a rectangle as
// pixels, and such a picture written as a BMP file.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row after row from the top
};

ScreenPixels CaptureScreen(const RECT& area);
bool WriteBmp(const std::string& path, const ScreenPixels& picture);
