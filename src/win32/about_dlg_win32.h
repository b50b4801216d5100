// SPDX-License-Identifier: MIT
#pragma once
// CAboutDlg: the About box of template 100 with icon 128; OK, Enter and Esc end it.

#include "win32/modal_dialog.h"

class CAboutDlg : public ModalDialog {
public:
    ~CAboutDlg() override;

    INT_PTR DoModal(HWND owner);

private:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    HICON m_hIcon = nullptr;
};
