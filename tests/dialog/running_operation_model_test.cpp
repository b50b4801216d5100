// SPDX-License-Identifier: MIT
// The dialog while an operation runs: what cannot act is disabled and Start Upload reads
// Cancel; input that the view delivers between the pages reaches the handlers, which start
// nothing; Cancel or Esc ends an upload at its next page as Ctrl-C does on the command line;
// and the result box says whether the bootloader verified what it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "dialog/resource_ids.h"
#include "model_test_support.h"
#include "support/file_contents.h"
#include "support/recorded_lines.h"
#include "support/virtual_target.h"

namespace {

// "BYTES bytes in S.S s", the time with one decimal.
bool IsBytesInSeconds(const std::string& line, const std::string& bytes) {
    const std::string head = bytes + " bytes in ";
    if (!line.starts_with(head) || !line.ends_with(" s")) {
        return false;
    }
    const std::string time = line.substr(head.size(), line.size() - head.size() - 2);
    const size_t point = time.find('.');
    const auto digits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
            return std::isdigit(c) != 0;
        });
    };
    return point != std::string::npos && point + 2 == time.size() &&
           digits(time.substr(0, point)) && digits(time.substr(point + 1));
}

constexpr int kIdleOnlyControls[] = {IDC_COMBO_PORT, IDC_PATH,         IDC_BROWSE,
                                     IDC_ADDRESS,    IDC_SPIN_ADDRESS, IDC_CHECK_TARGET,
                                     IDC_INFO_DUMP,  IDC_COMBO_BAUD,   IDCANCEL};

size_t CountPrefixed(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<size_t>(std::ranges::count_if(
        lines, [&prefix](const std::string& line) { return line.starts_with(prefix); }));
}

class RunningOperationModelTest : public LoaderModelTest {
protected:
    // An image of `pages` pages of 64 bytes, chosen with Browse.
    void ChooseImage(size_t pages) {
        Bytes image(pages * 64);
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>(i * 5 + 1);
        }
        Browse(scratch.Write("image.bin", image));
    }
};

TEST_F(RunningOperationModelTest, WhatCannotActIsDisabledAndStartUploadReadsCancelUntilTheEnd) {
    VirtualTarget target({"--device", "0x62"});
    MapPort(1, target.Device());
    ChooseImage(3);
    std::map<int, bool> enabledBetweenPages;
    std::string buttonBetweenPages;
    view.pendingInput = [&](int) {
        enabledBetweenPages = view.enabled;
        buttonBetweenPages = view.GetItemText(IDC_START_UPLOAD);
    };

    model.OnStartUpload();

    EXPECT_GE(view.pendingInputCalls, 3) << "input goes through before every page";
    EXPECT_EQ(buttonBetweenPages, "Cancel");
    ASSERT_EQ(view.boxes.size(), 1u);
    for (const auto& shown : {enabledBetweenPages, view.boxes[0].enabledShown}) {
        EXPECT_TRUE(shown.at(IDC_START_UPLOAD));
        for (const int id : kIdleOnlyControls) {
            EXPECT_FALSE(shown.at(id)) << "control " << id;
        }
    }
    EXPECT_EQ(view.boxes[0].textsShown.at(IDC_START_UPLOAD), "Cancel");
    EXPECT_EQ(view.GetItemText(IDC_START_UPLOAD), "Start Upload");
    EXPECT_EQ(view.focus, IDC_START_UPLOAD);
    for (const int id : kIdleOnlyControls) {
        EXPECT_TRUE(view.enabled.at(id)) << "control " << id;
    }
    EXPECT_TRUE(view.enabled.at(IDC_START_UPLOAD));
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

// A check has no Cancel: Start Upload is disabled with the rest while it runs.
TEST_F(RunningOperationModelTest, ACheckDisablesStartUploadAsWell) {
    VirtualTarget target({"--device", "0x62"});
    MapPort(1, target.Device());
    ChooseImage(1);

    model.CheckTarget();

    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, "Target check OK!");
    EXPECT_FALSE(view.boxes[0].enabledShown.at(IDC_START_UPLOAD));
    EXPECT_FALSE(view.boxes[0].enabledShown.at(IDC_CHECK_TARGET));
    EXPECT_FALSE(view.boxes[0].textsShown.contains(IDC_START_UPLOAD)) << "it keeps its text";
    EXPECT_TRUE(view.enabled.at(IDC_START_UPLOAD));
    EXPECT_EQ(view.focus, IDC_CHECK_TARGET);
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

// The Cancel button and Esc (the close box gives the same command) both stop the upload
// before its next page; the board stays in its bootloader and the dialog stays open.
TEST_F(RunningOperationModelTest, CancelOrEscEndsTheUploadAtTheNextPageInTheBootloader) {
    const struct {
        const char* name;
        void (CLoaderDlg::*handler)();
    } cases[] = {{"Cancel", &CLoaderDlg::OnStartUpload}, {"Esc", &CLoaderDlg::OnCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target({"--device", "0x62"});
        MapPort(1, target.Device());
        ChooseImage(8);
        view.boxes.clear();
        view.pendingInputCalls = 0;
        // Before the third page: two have gone out.
        view.pendingInput = [&](int call) {
            if (call == 3) {
                (model.*c.handler)();
            }
        };

        model.OnStartUpload();

        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_EQ(view.boxes[0].text,
                  "Interrupted!\ninterrupted after 2 of 8 pages: the target stays in its "
                  "bootloader; upload again");
        EXPECT_EQ(view.boxes[0].icon, MessageIcon::Warning);
        EXPECT_FALSE(view.endResult) << "the dialog stays open";
        EXPECT_FALSE(model.Port().IsOpen());
        EXPECT_EQ(view.GetItemText(IDC_START_UPLOAD), "Start Upload");
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const std::vector<std::string> log = target.LogLines();
        EXPECT_EQ(CountPrefixed(log, "page "), 2u);
        EXPECT_EQ(CountPrefixed(log, "jump"), 0u) << "the application is not started";
    }
}

// Whatever reaches the handlers while the upload runs starts nothing and ends nothing: not a
// check, not Browse, not the About box, not the OK action; the upload goes on to its end.
TEST_F(RunningOperationModelTest, InputBetweenThePagesStartsNothingElse) {
    VirtualTarget target({"--device", "0x62"});
    MapPort(1, target.Device());
    ChooseImage(4);
    const size_t openRequests = view.openRequests.size();
    view.openAnswers.push_back(scratch.MakeFile("other.bin"));
    view.pendingInput = [this](int call) {
        if (call == 2) {
            model.CheckTarget();
            model.OnBrowse();
            model.OnInfoDump();
            model.OnSysCommand(IDM_ABOUTBOX);
            model.OnHelp();
            model.OnOK();
            model.OnPortListDropDown();
        }
    };

    model.OnStartUpload();

    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_TRUE(view.boxes[0].text.starts_with("File upload OK!\n")) << view.boxes[0].text;
    EXPECT_EQ(view.openRequests.size(), openRequests);
    EXPECT_EQ(view.aboutBoxes, 0);
    EXPECT_TRUE(view.debugDialogPorts.empty());
    EXPECT_FALSE(view.endResult);
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const std::vector<std::string> log = target.LogLines();
    EXPECT_EQ(CountPrefixed(log, "identify"), 1u) << "no second operation woke the target";
    EXPECT_EQ(CountPrefixed(log, "page "), 4u);
}

// Under "File upload OK!": whether the bootloader's checksum confirmed the flash (ours), or
// that this bootloader could not (the first one's protocol), then the bytes and the time.
TEST_F(RunningOperationModelTest, TheOkBoxSaysWhetherTheBootloaderVerifiedWhatItWrote) {
    const struct {
        std::vector<std::string> target;
        const char* verdict;
    } cases[] = {
        {{"--device", "0x82", "--protocol", "2"},
         "Verified: the bootloader's checksum of the flash matches the image."},
        {{"--device", "0x82"}, "Not verified: this bootloader cannot check what it wrote."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verdict);
        VirtualTarget target(c.target);
        MapPort(1, target.Device());
        ChooseImage(5);
        view.boxes.clear();

        model.OnStartUpload();

        ASSERT_EQ(view.boxes.size(), 1u);
        const std::vector<std::string> lines = LinesOf(view.boxes[0].text);
        ASSERT_EQ(lines.size(), 3u) << view.boxes[0].text;
        EXPECT_EQ(lines[0], "File upload OK!");
        EXPECT_EQ(lines[1], c.verdict);
        EXPECT_TRUE(IsBytesInSeconds(lines[2], "320")) << lines[2];
        EXPECT_EQ(view.boxes[0].caption, "Info");
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

}  // namespace
