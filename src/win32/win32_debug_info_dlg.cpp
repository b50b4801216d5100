// SPDX-License-Identifier: MIT
#include "win32/win32_debug_info_dlg.h"

#include "dialog/resource_ids.h"
#include "dialog/resources.h"

INT_PTR Win32DebugInfoDlg::DoModal(HWND owner) {
    return RunModal(kDebugInfoTemplate, owner);
}

INT_PTR Win32DebugInfoDlg::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return m_model.OnInitDialog() ? TRUE : FALSE;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) {
                return FALSE;
            }
            switch (LOWORD(wParam)) {
                case IDC_DEBUG_START:
                    m_model.OnStart();
                    return TRUE;
                case IDOK:
                    m_model.OnOK();
                    return TRUE;
                case IDCANCEL:
                    m_model.OnCancel();
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            // The dialog manager then sends the cancel command.
            m_model.OnClose();
            return FALSE;
        default:
            return FALSE;
    }
}
