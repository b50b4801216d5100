// SPDX-License-Identifier: MIT
#pragma once
// What both Qt dialogs answer alike when their model asks: the controls a template made, known
// by their numbers, the boxes through DialogPrompts, the beep and the end of the dialog.

#include <QDialog>

#include "app/dialog_prompts.h"
#include "app/template_builder.h"
#include "dialog/dialog_view.h"

class QtDialogView : public virtual DialogView {
public:
    // `prompts` shows the boxes and must outlive the view.
    QtDialogView(QDialog& dialog, DialogPrompts& prompts);

    // GetDlgItem: the control of that id, null before the controls are made or when the
    // template has none.
    QWidget* GetDlgItem(int id) const { return m_controls.Item(id); }

    std::string GetItemText(int id) const override;
    void SetItemText(int id, const std::string& text) override;
    void EnableItem(int id, bool enable) override;
    void FocusItem(int id) override;
    void SetProgressPos(int id, unsigned position) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                        BoxOwner owner) override;
    void Beep(MessageIcon icon) override;
    // Ends the dialog without going through its accept() or reject(), which ask the model.
    void EndDialog(int result) override;

protected:
    DialogControls m_controls;
    DialogPrompts& m_prompts;

private:
    QDialog& m_dialog;
};
