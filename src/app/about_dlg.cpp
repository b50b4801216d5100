// SPDX-License-Identifier: MIT
#include "app/about_dlg.h"

#include <QPushButton>

#include "dialog/resource_ids.h"
#include "dialog/resources.h"

CAboutDlg::CAboutDlg(QWidget* owner)
    : QDialog(owner), m_controls(BuildDialog(kAboutBoxTemplate, *this)) {
    if (auto* ok = m_controls.ItemAs<QPushButton>(IDOK)) {
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    if (QWidget* first = m_controls.FirstTabStop()) {
        first->setFocus();
    }
}
