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
#include "support/dialog_scratch.h"
#include "support/qt_events.h"

// The text of the control, as the user sees it.
QString ControlText(const QtLoaderDlg& dialog, int id);

// Runs each test in a dialog test's scratch folder (tests/support/dialog_scratch.h).
class DialogTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Makes the dialog, initialises it and shows it (painted once); `beforeCreate` may set
    // up its model first.
    void ShowDialog(const std::function<void(QtLoaderDlg&)>& beforeCreate = {});
    static void MapPort(int number, const std::string& device) {
        DialogScratch::MapPort(number, device);
    }

    DialogScratch scratch;
    const std::filesystem::path workDir{scratch.Path()};
    ScriptedPrompts prompts;
    std::unique_ptr<QtLoaderDlg> dialog;
};
