// SPDX-License-Identifier: MIT
// lamp_window.exe OUT.bmp: the 24 lamp pictures drawn by the Win32 lamp control over a
// patterned window, then read back from the screen into OUT.bmp for the host test to compare.
// The pictures are set and read inside one handler that dispatches nothing in between, as the
// operations set lamps: what is read is what SetLamp drew at once.

#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "lamp/win32/indicator_lamp_win32.h"
#include "lamp_pattern.h"
#include "screen_capture.h"

namespace {

using namespace lamp_pattern;

constexpr UINT kDrawAndCapture = WM_APP + 1;
constexpr int kLamps = kColumns * kRows;

struct LampWindow {
    std::vector<std::unique_ptr<CIndicatorLamp>> lamps;
    std::string outPath;
    int result = 1;
};

void PaintPattern(HWND window) {
    std::vector<uint32_t> pattern(static_cast<size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            pattern[static_cast<size_t>(y * kWidth + x)] = PatternAt(x, y);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pattern.data(), &info,
                      DIB_RGB_COLORS);
    EndPaint(window, &paint);
}

void DrawAndCapture(HWND window, LampWindow& state) {
    for (int i = 0; i < kLamps; ++i) {
        const LampLook look = LookOf(i);
        state.lamps[static_cast<size_t>(i)]->SetLamp(look.row, look.state, look.offset);
    }
    RECT area{0, 0, kWidth, kHeight};
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
    state.result = WriteBmp(state.outPath, CaptureScreen(area)) ? 0 : 1;
    DestroyWindow(window);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<LampWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT:
            PaintPattern(window);
            return 0;
        case WM_ERASEBKGND:
            return TRUE;
        case kDrawAndCapture:
            DrawAndCapture(window, *state);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lamp_window OUT.bmp\n");
        return 2;
    }
    LampWindow state;
    state.outPath = argv[1];
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ZentrikLampWindow";
    RegisterClassA(&windowClass);
    // No frame and no clipping of children: the lamps lie over the pattern the window paints.
    HWND window =
        CreateWindowExA(WS_EX_TOPMOST, windowClass.lpszClassName, "lamps", WS_POPUP, 0, 0, kWidth,
                        kHeight, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    for (int i = 0; i < kLamps; ++i) {
        HWND placeholder = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME,
                                           LampLeft(i), LampTop(i), kLampSize, kLampSize, window,
                                           nullptr, windowClass.hInstance, nullptr);
        state.lamps.push_back(std::make_unique<CIndicatorLamp>());
        state.lamps.back()->SubclassWindow(placeholder);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    // The window and the new lamps (dark red, round) are painted first; then the lamps change,
    // each composed over what the screen shows: a round lamp replaces a round one exactly, a
    // square one covers it.
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    PostMessageA(window, kDrawAndCapture, 0, 0);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
    }
    return state.result;
}
