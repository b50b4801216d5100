// SPDX-License-Identifier: MIT
#pragma once
// CIndicatorLamp as a Win32 control: it takes over a static control of a dialog template and
// draws one 16 x 16 cell of bitmap 130 transparently over what the dialog shows beneath it
// (magenta is the key), at once when set, even inside a handler that keeps the message loop
// waiting, and flashes on window timer 1. The static's own drawing never runs.

#include <windows.h>

#include "lamp/lamp_model.h"

// The strip's resource number.
constexpr int IDB_LAMPS = 130;

class CIndicatorLamp : public LampModel {
public:
    // A dark red round lamp; loads the strip from the program's resources.
    CIndicatorLamp();
    ~CIndicatorLamp() override;
    CIndicatorLamp(const CIndicatorLamp&) = delete;
    CIndicatorLamp& operator=(const CIndicatorLamp&) = delete;

    // Takes over the static control `window` for the rest of its life.
    void SubclassWindow(HWND window);
    HWND GetSafeHwnd() const { return m_hWnd; }

private:
    void Redraw() override;
    void StartFlashTimer(unsigned milliseconds) override;
    void StopFlashTimer() override;
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR subclassId, DWORD_PTR self);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void DrawLamp(HDC target, lamp::Cell cell) const;

    HBITMAP m_bmpLamps;
    HWND m_hWnd = nullptr;
};
