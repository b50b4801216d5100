// SPDX-License-Identifier: MIT
#pragma once
// The Debug Info Download dialog as a Win32 dialog of template 132, showing a CDebugInfoDlg,
// which holds the port and runs each Start.

#include "dialog/debug_info_dlg.h"
#include "win32/win32_dialog_view.h"

class Win32DebugInfoDlg : public Win32DialogView {
public:
    Win32DebugInfoDlg() : m_model(*this) {}

    INT_PTR DoModal(HWND owner);
    CDebugInfoDlg& Model() { return m_model; }

private:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    CDebugInfoDlg m_model;
};
