// SPDX-License-Identifier: MIT
#pragma once
// A modal dialog of the Win32 API run from one of the template tables: the dialog procedure
// finds its object and hands it every message.

#include <windows.h>

#include "dialog/dialog_template.h"

class ModalDialog {
public:
    virtual ~ModalDialog() = default;

    HWND GetSafeHwnd() const { return m_hWnd; }

protected:
    // Runs the dialog over `owner` (null: none) until it ends; its result.
    INT_PTR RunModal(const DialogTemplate& dialogTemplate, HWND owner);
    // From WM_INITDIALOG on, whose return value it gives; FALSE for the default handling.
    virtual INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    HWND m_hWnd = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
