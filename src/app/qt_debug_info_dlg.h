// SPDX-License-Identifier: MIT
#pragma once
// The Debug Info Download dialog as a Qt window: the widgets of template 132, showing a
// CDebugInfoDlg, which holds the port and runs each Start.

#include <QDialog>

#include "app/qt_dialog_view.h"
#include "dialog/debug_info_dlg.h"

class QProgressBar;

class QtDebugInfoDlg : public QDialog, public QtDialogView {
    Q_OBJECT

public:
    // `prompts` shows the boxes of the dialog and of its port and must outlive it.
    explicit QtDebugInfoDlg(DialogPrompts& prompts, QWidget* parent = nullptr);

    // Makes the controls from template 132 and lets the model open the port; DoModal does
    // this itself.
    void Create();
    int DoModal();

    CDebugInfoDlg& Model() { return m_model; }

    QProgressBar* m_progress = nullptr;

public slots:
    // Exit (and Enter, as Exit is the default button).
    void accept() override;
    // Esc.
    void reject() override;

protected:
    // The close box.
    void closeEvent(QCloseEvent* event) override;

private:
    CDebugInfoDlg m_model;
    bool m_bCreated = false;
};
