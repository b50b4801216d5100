// SPDX-License-Identifier: MIT
#pragma once
// CAboutDlg: the About box of template 100; OK, Enter and Esc end it.

#include <QDialog>

#include "app/template_builder.h"

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    // The owner is the window the box is shown over, normally the main dialog.
    explicit CAboutDlg(QWidget* owner = nullptr);

    int DoModal() { return exec(); }
    const DialogControls& Controls() const { return m_controls; }

private:
    DialogControls m_controls;
};
