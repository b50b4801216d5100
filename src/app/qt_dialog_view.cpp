// SPDX-License-Identifier: MIT
#include "app/qt_dialog_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

#include "app/qt_text.h"
#include "app/window_text.h"
#include "dialog/resource_ids.h"

QtDialogView::QtDialogView(QDialog& dialog, DialogPrompts& prompts)
    : m_prompts(prompts), m_dialog(dialog) {}

std::string QtDialogView::GetItemText(int id) const {
    return StdText(WindowText(GetDlgItem(id)));
}

void QtDialogView::SetItemText(int id, const std::string& text) {
    SetWindowText(GetDlgItem(id), QtText(text));
}

void QtDialogView::EnableItem(int id, bool enable) {
    if (QWidget* item = GetDlgItem(id)) {
        item->setEnabled(enable);
    }
}

void QtDialogView::FocusItem(int id) {
    QWidget* item = GetDlgItem(id);
    if (item == nullptr) {
        return;
    }
    item->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(item)) {
        edit->selectAll();
    }
}

// The bar ignores a value past its end instead of showing itself full.
void QtDialogView::SetProgressPos(int id, unsigned position) {
    if (auto* progress = m_controls.ItemAs<QProgressBar>(id)) {
        const auto maximum = static_cast<unsigned>(progress->maximum());
        progress->setValue(static_cast<int>(std::min(position, maximum)));
    }
}

void QtDialogView::ShowMessageBox(const std::string& text, const std::string& caption,
                                  MessageIcon icon, BoxOwner owner) {
    m_prompts.MessageBox(owner == BoxOwner::Dialog ? &m_dialog : nullptr, text, caption, icon);
}

void QtDialogView::Beep(MessageIcon) {
    QApplication::beep();
}

void QtDialogView::EndDialog(int result) {
    m_dialog.done(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
}
