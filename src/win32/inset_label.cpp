// SPDX-License-Identifier: MIT
#include "win32/inset_label.h"

#include <commctrl.h>

#include <string>

namespace {

constexpr UINT_PTR kSubclassId = 2;
// As far in as the Qt view puts the text of a sunken field.
constexpr int kInsetPixels = 3;

// The background and the text colour the dialog gives its statics, as the static's own
// painting asks for them.
void PaintInset(HWND label) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(label, &paint);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(GetParent(label), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(label)));
    RECT client;
    GetClientRect(label, &client);
    FillRect(dc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_BTNFACE));
    std::string text(static_cast<size_t>(GetWindowTextLengthA(label)) + 1, '\0');
    text.resize(
        static_cast<size_t>(GetWindowTextA(label, text.data(), static_cast<int>(text.size()))));
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    RECT inset = client;
    InflateRect(&inset, -kInsetPixels, 0);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &inset,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    EndPaint(label, &paint);
}

LRESULT CALLBACK InsetLabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR) {
    switch (message) {
        case WM_PAINT:
            PaintInset(label);
            return 0;
        case WM_SETTEXT:
        case WM_ENABLE: {
            // The static draws a new text itself at once, not through WM_PAINT: drawn over.
            const LRESULT result = DefSubclassProc(label, message, wParam, lParam);
            RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            return result;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(label, InsetLabelProc, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(label, message, wParam, lParam);
}

}  // namespace

void InsetLabelText(HWND label) {
    if (label != nullptr) {
        SetWindowSubclass(label, InsetLabelProc, kSubclassId, 0);
    }
}
