// SPDX-License-Identifier: MIT
#pragma once
// What the dialog tests share: a dialog made and shown in a fresh working directory, and
// waiting for the event loop.

#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/qt_loader_dlg.h"
#include "scripted_prompts.h"
#include "support/qt_events.h"

// The text of the control, as the user sees it.
QString ControlText(const QtLoaderDlg& dialog, int id);

// Runs each test in its own empty working directory ("$temp.bin" lives there) with Com 1 to
// Com 4 mapped to paths that do not exist, so no test can reach a real serial port.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the dialog, initialises it and shows it (painted once).
    void ShowDialog();
    void MapPort(int number, const std::string& device);

    ScriptedPrompts prompts;
    std::unique_ptr<QtLoaderDlg> dialog;
    std::filesystem::path workDir;

private:
    std::filesystem::path m_previousDir;
};
