// SPDX-License-Identifier: MIT
#pragma once
// A CLoaderDlg on a fake view, initialised, in a fresh working directory ("$temp.bin" lives
// there) with Com 1 to Com 4 mapped to paths that do not exist.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialog/loader_dlg.h"
#include "fake_loader_view.h"
#include "support/scratch_dir.h"
#include "support/working_directory.h"

class LoaderModelTest : public ::testing::Test {
protected:
    LoaderModelTest();

    void MapPort(int number, const std::string& device);
    // The user chooses this file (or cancels with nullopt) in the Open dialog of Browse.
    void Browse(std::optional<std::string> answer);

    ScratchDir scratch;
    WorkingDirectory inScratch{scratch.Path()};
    FakeLoaderView view;
    CLoaderDlg model{view};
};
