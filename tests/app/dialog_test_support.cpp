// SPDX-License-Identifier: MIT
#include "dialog_test_support.h"

#include <QTest>
#include <cstdlib>
#include <string>

#include "app/window_text.h"

QString ControlText(const QtLoaderDlg& dialog, int id) {
    return WindowText(dialog.GetDlgItem(id));
}

// The dialog goes before the folder it ran in.
void DialogTest::TearDown() {
    dialog.reset();
}

void DialogTest::ShowDialog(const std::function<void(QtLoaderDlg&)>& beforeCreate) {
    dialog = std::make_unique<QtLoaderDlg>(prompts);
    if (beforeCreate) {
        beforeCreate(*dialog);
    }
    dialog->Create();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QCoreApplication::processEvents();
}
