// SPDX-License-Identifier: MIT
#pragma once
// What both Win32 dialogs answer alike when their model asks: the controls of the dialog
// window by number, MessageBox, MessageBeep and the end of the dialog.

#include <windows.h>

#include "dialog/dialog_view.h"
#include "win32/modal_dialog.h"

class Win32DialogView : public ModalDialog, public virtual DialogView {
public:
    std::string GetItemText(int id) const override;
    // The control paints the new text before this returns; an edit's caret goes to its end.
    void SetItemText(int id, const std::string& text) override;
    void EnableItem(int id, bool enable) override;
    void FocusItem(int id) override;
    void SetProgressPos(int id, unsigned position) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                        BoxOwner owner) override;
    void Beep(MessageIcon icon) override;
    void EndDialog(int result) override;
};

// The MB_ICON... flag of a box's icon.
UINT MessageBoxIcon(MessageIcon icon);
