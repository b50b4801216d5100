// SPDX-License-Identifier: MIT
#pragma once
// A CLoaderDlg on a fake view, initialised, in a dialog test's scratch folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialog/loader_dlg.h"
#include "fake_loader_view.h"
#include "support/dialog_scratch.h"

class LoaderModelTest : public ::testing::Test {
protected:
    LoaderModelTest();

    static void MapPort(int number, const std::string& device) {
        DialogScratch::MapPort(number, device);
    }
    // The user chooses this file (or cancels with nullopt) in the Open dialog of Browse.
    void Browse(std::optional<std::string> answer);

    DialogScratch scratch;
    FakeLoaderView view;
    CLoaderDlg model{view};
};
