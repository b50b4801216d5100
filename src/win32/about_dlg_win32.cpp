// SPDX-License-Identifier: MIT
#include "win32/about_dlg_win32.h"

#include "dialog/resource_ids.h"
#include "dialog/resources.h"
#include "win32/program_icon.h"

CAboutDlg::~CAboutDlg() {
    if (m_hIcon != nullptr) {
        DestroyIcon(m_hIcon);
    }
}

INT_PTR CAboutDlg::DoModal(HWND owner) {
    return RunModal(kAboutBoxTemplate, owner);
}

namespace {

BOOL CALLBACK SetIconOfIconStatic(HWND control, LPARAM icon) {
    if ((GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        SendMessageA(control, STM_SETICON, static_cast<WPARAM>(icon), 0);
    }
    return TRUE;
}

}  // namespace

// The template's icon control names no resource: the icon is made at start-up.
INT_PTR CAboutDlg::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            m_hIcon = LoadProgramIcon(IDR_MAINFRAME);
            EnumChildWindows(m_hWnd, SetIconOfIconStatic, reinterpret_cast<LPARAM>(m_hIcon));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(m_hWnd, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}
