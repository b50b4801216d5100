// SPDX-License-Identifier: MIT
#pragma once
// CIndicatorLamp as a Win32 control: it takes over a static control of a dialog template and
// draws one 16 x 16 cell of bitmap 130 transparently over what the dialog shows beneath it
// (magenta is the key), at once when set, even inside a handler that keeps the message loop
// waiting, and flashes on window timer 1. The static's own drawing never runs.

#include <windows.h>

#include "lamp/lamp_codes.h"

// The strip's resource number.
constexpr int IDB_LAMPS = 130;

class CIndicatorLamp : public LampCodes {
public:
    // A dark red round lamp; loads the strip from the program's resources.
    CIndicatorLamp();
    ~CIndicatorLamp();
    CIndicatorLamp(const CIndicatorLamp&) = delete;
    CIndicatorLamp& operator=(const CIndicatorLamp&) = delete;

    // Takes over the static control `window` for the rest of its life.
    void SubclassWindow(HWND window);
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Stores the picture and paints it now, before returning.
    void SetLamp(int row, int state, int offset);
    // Bright now, dark `milliseconds` after the latest call, once messages are dispatched.
    void Flash(unsigned milliseconds);

    // The owners read m_nState as the value of the setting the lamp shows.
    int m_nRow = LampRowRed;
    int m_nState = LampDark;
    int m_nOffset = LampRound;
    bool m_bFlashing = false;

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR subclassId, DWORD_PTR self);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void DrawLamp(HDC target, int row, int state, int offset) const;

    HBITMAP m_bmpLamps;
    HWND m_hWnd = nullptr;
};
