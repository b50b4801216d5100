// SPDX-License-Identifier: MIT
#include "app/qt_debug_info_dlg.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>

#include "dialog/resource_ids.h"
#include "dialog/resources.h"

QtDebugInfoDlg::QtDebugInfoDlg(DialogPrompts& prompts, QWidget* parent)
    : QDialog(parent), QtDialogView(*this, prompts), m_model(*this) {}

void QtDebugInfoDlg::Create() {
    if (m_bCreated) {
        return;
    }
    m_bCreated = true;
    m_controls = BuildDialog(kDebugInfoTemplate, *this);
    m_progress = m_controls.ItemAs<QProgressBar>(IDC_DEBUG_PROGRESS);
    if (auto* start = m_controls.ItemAs<QPushButton>(IDC_DEBUG_START)) {
        connect(start, &QPushButton::clicked, this, [this] { m_model.OnStart(); });
    }
    if (auto* exit = m_controls.ItemAs<QPushButton>(IDOK)) {
        connect(exit, &QPushButton::clicked, this, &QtDebugInfoDlg::accept);
    }
    if (m_model.OnInitDialog() && m_controls.FirstTabStop() != nullptr) {
        m_controls.FirstTabStop()->setFocus();
    }
}

int QtDebugInfoDlg::DoModal() {
    Create();
    return exec();
}

void QtDebugInfoDlg::accept() {
    m_model.OnOK();
}

void QtDebugInfoDlg::reject() {
    m_model.OnCancel();
}

// Qt's own handling of the close box then sends the cancel command (reject).
void QtDebugInfoDlg::closeEvent(QCloseEvent* event) {
    m_model.OnClose();
    QDialog::closeEvent(event);
}
