// SPDX-License-Identifier: MIT
#include "win32/program_icon.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "chip_128.xpm"
#include "dialog/resource_ids.h"

namespace {

constexpr COLORREF kTransparent = 0xFFFFFFFFu;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;  // row after row; kTransparent where the icon shows through
};

// An XPM of one character a pixel: "W H COLOURS 1", then "C c #RRGGBB" or "C c None" for each
// colour, then the rows. Anything else gives an empty picture.
Picture ReadXpm(const char* const* xpm, size_t lines) {
    Picture picture;
    int colours = 0;
    int charsPerPixel = 0;
    if (lines == 0 ||
        std::sscanf(xpm[0], "%d %d %d %d", &picture.width, &picture.height, &colours,
                    &charsPerPixel) != 4 ||
        charsPerPixel != 1 || static_cast<size_t>(1 + colours + picture.height) > lines) {
        return {};
    }
    std::map<char, COLORREF> palette;
    for (int i = 1; i <= colours; ++i) {
        const char* entry = xpm[i];
        unsigned rgb = 0;
        if (std::strstr(entry, " c None") != nullptr) {
            palette[entry[0]] = kTransparent;
        } else if (const char* hash = std::strchr(entry, '#');
                   hash != nullptr && std::sscanf(hash + 1, "%6x", &rgb) == 1) {
            palette[entry[0]] = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        } else {
            return {};
        }
    }
    for (int y = 0; y < picture.height; ++y) {
        const char* row = xpm[1 + colours + y];
        if (static_cast<int>(std::strlen(row)) != picture.width) {
            return {};
        }
        for (int x = 0; x < picture.width; ++x) {
            const auto found = palette.find(row[x]);
            if (found == palette.end()) {
                return {};
            }
            picture.pixels.push_back(found->second);
        }
    }
    return picture;
}

// The colour image with the key pixels black, and the mask: 1 where the icon shows through.
HICON MakeIcon(const Picture& picture) {
    if (picture.pixels.empty()) {
        return nullptr;
    }
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, picture.width, picture.height);
    HBITMAP mask = CreateBitmap(picture.width, picture.height, 1, 1, nullptr);
    HDC colourDc = CreateCompatibleDC(screen);
    HDC maskDc = CreateCompatibleDC(screen);
    HGDIOBJ oldColour = SelectObject(colourDc, colour);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const COLORREF pixel = picture.pixels[static_cast<size_t>(y * picture.width + x)];
            const bool clear = pixel == kTransparent;
            SetPixel(colourDc, x, y, clear ? RGB(0, 0, 0) : pixel);
            SetPixel(maskDc, x, y, clear ? RGB(255, 255, 255) : RGB(0, 0, 0));
        }
    }
    SelectObject(colourDc, oldColour);
    SelectObject(maskDc, oldMask);
    DeleteDC(colourDc);
    DeleteDC(maskDc);
    ReleaseDC(nullptr, screen);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

}  // namespace

HICON LoadProgramIcon(int id) {
    if (id != IDR_MAINFRAME) {
        return nullptr;
    }
    return MakeIcon(ReadXpm(chip_128_xpm, sizeof chip_128_xpm / sizeof chip_128_xpm[0]));
}
