// SPDX-License-Identifier: MIT
#include "lamp/win32/indicator_lamp_win32.h"

#include <commctrl.h>

#include "lamp/lamp_compositor.h"
#include "lamp/lamp_strip.h"

namespace {

constexpr UINT_PTR kFlashTimer = 1;
constexpr UINT_PTR kSubclassId = 1;
constexpr COLORREF kKeyColour = RGB(255, 0, 255);

// The objects a draw selects, put back however the draw ends.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    ~SelectedObject() { SelectObject(m_dc, m_previous); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

}  // namespace

CIndicatorLamp::CIndicatorLamp()
    : m_bmpLamps(LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_LAMPS))) {}

CIndicatorLamp::~CIndicatorLamp() {
    if (m_hWnd != nullptr) {
        RemoveWindowSubclass(m_hWnd, SubclassProc, kSubclassId);
    }
    if (m_bmpLamps != nullptr) {
        DeleteObject(m_bmpLamps);
    }
}

void CIndicatorLamp::SubclassWindow(HWND window) {
    if (m_hWnd == nullptr && window != nullptr &&
        SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
        m_hWnd = window;
    }
}

void CIndicatorLamp::Redraw() {
    // Painted now, before this returns: the owners set lamps inside handlers that dispatch no
    // messages. A draw into the window's device context alone would reach the screen only at
    // the next message loop where the system composes windows from surfaces of their own
    // (wine does); an update now puts it there at once.
    if (m_hWnd != nullptr) {
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
}

void CIndicatorLamp::StartFlashTimer(unsigned milliseconds) {
    SetTimer(m_hWnd, kFlashTimer, milliseconds, nullptr);
}

void CIndicatorLamp::StopFlashTimer() {
    KillTimer(m_hWnd, kFlashTimer);
}

LRESULT CALLBACK CIndicatorLamp::SubclassProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    if (message == WM_NCDESTROY) {
        auto* lamp = reinterpret_cast<CIndicatorLamp*>(self);
        RemoveWindowSubclass(window, SubclassProc, kSubclassId);
        lamp->m_hWnd = nullptr;
        return DefSubclassProc(window, message, wParam, lParam);
    }
    return reinterpret_cast<CIndicatorLamp*>(self)->OnMessage(message, wParam, lParam);
}

LRESULT CIndicatorLamp::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(m_hWnd, &paint);
            DrawLamp(dc, CurrentCell());
            EndPaint(m_hWnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // The lamp's area keeps what the dialog painted beneath it.
            return TRUE;
        case WM_TIMER:
            if (wParam == kFlashTimer) {
                OnFlashTimer();
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(m_hWnd, message, wParam, lParam);
}

// The transparent copy with a mask: the screen beneath is read into a work bitmap, the cell is
// laid over it where the cell is not the key colour, and the result goes back in one blit.
void CIndicatorLamp::DrawLamp(HDC target, lamp::Cell cell) const {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // A static control draws with its parent's clipping; the cell must not leave the lamp.
    const int savedState = SaveDC(target);
    IntersectClipRect(target, 0, 0, width, height);
    const lamp::Point at = lamp::CellPlacement(width, height);
    constexpr int size = lamp::kCellSize;

    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HDC imageDc = CreateCompatibleDC(target);
    HDC maskDc = CreateCompatibleDC(target);
    HDC workDc = CreateCompatibleDC(target);
    HBITMAP work = CreateCompatibleBitmap(target, size, size);
    {
        SelectedObject image(imageDc, m_bmpLamps);
        SelectedObject maskSelected(maskDc, mask);
        SelectedObject workSelected(workDc, work);
        BitBlt(workDc, 0, 0, size, size, target, at.x, at.y, SRCCOPY);
        SetBkColor(imageDc, kKeyColour);
        BitBlt(maskDc, 0, 0, size, size, imageDc, cell.x, cell.y, SRCCOPY);
        // The work context keeps its default black text and white background, so that mask
        // bits 1 turn white and 0 black when combined into it.
        BitBlt(workDc, 0, 0, size, size, imageDc, cell.x, cell.y, SRCINVERT);
        BitBlt(workDc, 0, 0, size, size, maskDc, 0, 0, SRCAND);
        BitBlt(workDc, 0, 0, size, size, imageDc, cell.x, cell.y, SRCINVERT);
        BitBlt(target, at.x, at.y, size, size, workDc, 0, 0, SRCCOPY);
    }
    DeleteDC(imageDc);
    DeleteDC(maskDc);
    DeleteDC(workDc);
    DeleteObject(mask);
    DeleteObject(work);
    RestoreDC(target, savedState);
}
