// SPDX-License-Identifier: MIT
// Browse through the Qt dialog: the Open dialog over the window, the path and the lamps on
// the widgets, and the encryption flag that reaches the target. The rules themselves are the
// model's (tests/dialog).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/qt_text.h"
#include "dialog/resource_ids.h"
#include "dialog_test_support.h"
#include "support/lamp_states.h"
#include "support/virtual_target.h"

namespace {

using Lamp = CIndicatorLamp;

class FileSelectionTest : public DialogTest {
protected:
    std::string MakeFile(const std::string& name) { return scratch.MakeFile(name); }

    void Browse(std::optional<std::string> answer) {
        prompts.openAnswers.push_back(std::move(answer));
        QTest::mouseClick(dialog->GetDlgItem(IDC_BROWSE), Qt::LeftButton);
    }

    LampStates Lamps() const {
        return {dialog->m_lampHex.m_nState, dialog->m_lampBin.m_nState,
                dialog->m_lampEncrypt.m_nState};
    }

    bool StartUploadEnabled() const { return dialog->GetDlgItem(IDC_START_UPLOAD)->isEnabled(); }
};

TEST_F(FileSelectionTest, TheBrowseButtonAsksForTheFileOverTheDialog) {
    ShowDialog();
    Browse(std::nullopt);
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    EXPECT_EQ(prompts.openRequests[0].title, "Open File");
    EXPECT_EQ(prompts.openOwners[0], dialog.get());
}

TEST_F(FileSelectionTest, TheChosenFileShowsInThePathEditAndTheLamps) {
    ShowDialog();
    const std::string path = MakeFile("MAIN.HEX");
    Browse(path);
    EXPECT_EQ(StdText(ControlText(*dialog, IDC_PATH)), path);
    EXPECT_EQ(Lamps(), (LampStates{kLit, kGrey, kGrey}));
    EXPECT_TRUE(StartUploadEnabled());
}

TEST_F(FileSelectionTest, EncryptionLampClickReachesTheToggle) {
    ShowDialog();
    emit dialog->m_lampEncrypt.clicked();
    EXPECT_EQ(dialog->m_lampEncrypt.m_nState, kLit);
    emit dialog->m_lampEncrypt.clicked();
    EXPECT_EQ(dialog->m_lampEncrypt.m_nState, kGrey);
}

TEST_F(FileSelectionTest, IdentifyFrameCarriesTheFlagTheExtensionGave) {
    struct Case {
        const char* name;
        const char* logLine;
    };
    const Case cases[] = {
        {"image.enc", "identify flag=1"},
        {"boot.bin", "identify flag=0"},
        {"MAIN.HEX", "identify flag=0"},
    };
    for (const Case& c : cases) {
        VirtualTarget target;
        MapPort(1, target.Device());
        ShowDialog();
        Browse(MakeFile(c.name));
        QTest::mouseClick(dialog->GetDlgItem(IDC_CHECK_TARGET), Qt::LeftButton);
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const auto log = target.LogLines();
        EXPECT_NE(std::ranges::find(log, std::string(c.logLine)), log.end()) << c.name;
    }
}

}  // namespace
