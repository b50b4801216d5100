// SPDX-License-Identifier: MIT
#include "dialog_test_support.h"

#include <QTest>
#include <cstdlib>
#include <string>

#include "app/window_text.h"

QString ControlText(const QtLoaderDlg& dialog, int id) {
    return WindowText(dialog.GetDlgItem(id));
}

void DialogTest::SetUp() {
    m_previousDir = std::filesystem::current_path();
    const std::string name = "zentrik-dialog-XXXXXX";
    std::string pattern = (std::filesystem::temp_directory_path() / name).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    workDir = pattern;
    std::filesystem::current_path(workDir);
    for (int number = 1; number <= 4; ++number) {
        MapPort(number, (workDir / ("no-such-port-" + std::to_string(number))).string());
    }
}

void DialogTest::TearDown() {
    dialog.reset();
    std::filesystem::current_path(m_previousDir);
    std::error_code ignored;
    std::filesystem::remove_all(workDir, ignored);
}

void DialogTest::ShowDialog() {
    dialog = std::make_unique<QtLoaderDlg>(prompts);
    dialog->Create();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QCoreApplication::processEvents();
}

void DialogTest::MapPort(int number, const std::string& device) {
    const std::string variable = "ZENTRIK_COM" + std::to_string(number);
    setenv(variable.c_str(), device.c_str(), 1);
}
