// SPDX-License-Identifier: MIT
#include "win32/modal_dialog.h"

#include "win32/dialog_template_win32.h"

INT_PTR ModalDialog::RunModal(const DialogTemplate& dialogTemplate, HWND owner) {
    const DialogTemplateMemory memory(dialogTemplate);
    return DialogBoxIndirectParamA(GetModuleHandleA(nullptr), memory.Get(), owner, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK ModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<ModalDialog*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        self->m_hWnd = window;
        return self->OnMessage(message, wParam, lParam);
    }
    auto* self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(window, DWLP_USER));
    if (self == nullptr) {
        return FALSE;
    }
    const INT_PTR result = self->OnMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        self->m_hWnd = nullptr;
    }
    return result;
}
