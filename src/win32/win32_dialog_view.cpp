// SPDX-License-Identifier: MIT
#include "win32/win32_dialog_view.h"

#include <commctrl.h>

#include <string>

namespace {

bool IsEdit(HWND control) {
    char className[16] = {};
    GetClassNameA(control, className, sizeof className);
    return lstrcmpiA(className, "Edit") == 0;
}

}  // namespace

UINT MessageBoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return MB_ICONERROR;
        case MessageIcon::Warning:
            return MB_ICONWARNING;
        case MessageIcon::Information:
            return MB_ICONINFORMATION;
    }
    return 0;
}

std::string Win32DialogView::GetItemText(int id) const {
    HWND control = GetDlgItem(m_hWnd, id);
    if (control == nullptr) {
        return "";
    }
    std::string text(static_cast<size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    const int length = GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return text;
}

void Win32DialogView::SetItemText(int id, const std::string& text) {
    HWND control = GetDlgItem(m_hWnd, id);
    if (control == nullptr) {
        return;
    }
    SetWindowTextA(control, text.c_str());
    if (IsEdit(control)) {
        const auto end = static_cast<WPARAM>(text.size());
        SendMessageA(control, EM_SETSEL, end, static_cast<LPARAM>(end));
    }
    UpdateWindow(control);
}

void Win32DialogView::EnableItem(int id, bool enable) {
    if (HWND control = GetDlgItem(m_hWnd, id)) {
        EnableWindow(control, enable ? TRUE : FALSE);
    }
}

// As the dialog manager moves the focus: an edit gets its text selected.
void Win32DialogView::FocusItem(int id) {
    if (HWND control = GetDlgItem(m_hWnd, id)) {
        SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
}

void Win32DialogView::SetProgressPos(int id, unsigned position) {
    if (HWND control = GetDlgItem(m_hWnd, id)) {
        SendMessageA(control, PBM_SETPOS, position, 0);
        UpdateWindow(control);
    }
}

void Win32DialogView::ShowMessageBox(const std::string& text, const std::string& caption,
                                     MessageIcon icon, BoxOwner owner) {
    MessageBoxA(owner == BoxOwner::Dialog ? m_hWnd : nullptr, text.c_str(), caption.c_str(),
                MB_OK | MessageBoxIcon(icon));
}

void Win32DialogView::Beep(MessageIcon icon) {
    MessageBeep(MessageBoxIcon(icon));
}

void Win32DialogView::EndDialog(int result) {
    ::EndDialog(m_hWnd, result);
}
