// SPDX-License-Identifier: MIT
// The hidden dump from button 1015 against the virtual target: the Debug Info Download dialog
// with its own port, Start, the ways it ends, and the jump that follows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/qt_debug_info_dlg.h"
#include "app/window_text.h"
#include "dialog/resource_ids.h"
#include "dialog_test_support.h"
#include "support/file_contents.h"
#include "support/recorded_lines.h"
#include "support/virtual_target.h"

namespace {

std::vector<uint8_t> Block(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    return bytes;
}

enum class DebugExit { ExitButton, EnterKey, EscapeKey, CloseBox };

// What the test saw of the download dialog while it was up.
struct DownloadDialogView {
    bool seen = false;
    QString title;
    QString statusAtOpen;
    QString statusAfterStart;
    bool mainPortOpen = true;
    bool ownPortOpen = false;
    std::string ownPortName;
    std::vector<int> progressSteps;
    bool ownPortOpenAfterEnd = true;
};

class DebugDumpDialogTest : public DialogTest {
protected:
    // Drives the download dialog once it is up: `starts` presses of Start, then `exitWay`.
    void DriveDownloadDialog(int starts, DebugExit exitWay) {
        QTimer::singleShot(0, [this, starts, exitWay] {
            QtDebugInfoDlg* download = nullptr;
            WaitUntil([&download] {
                download = qobject_cast<QtDebugInfoDlg*>(QApplication::activeModalWidget());
                return download != nullptr;
            });
            ASSERT_NE(download, nullptr);
            view.seen = true;
            view.title = download->windowTitle();
            view.statusAtOpen = WindowText(download->GetDlgItem(IDC_DEBUG_STATUS));
            view.mainPortOpen = dialog->Model().Port().IsOpen();
            view.ownPortOpen = download->Model().Port().IsOpen();
            view.ownPortName = download->Model().PortName();
            QObject::connect(download->m_progress, &QProgressBar::valueChanged,
                             [this](int value) { view.progressSteps.push_back(value); });
            for (int i = 0; i < starts; ++i) {
                QTest::mouseClick(download->GetDlgItem(IDC_DEBUG_START), Qt::LeftButton);
            }
            view.statusAfterStart = WindowText(download->GetDlgItem(IDC_DEBUG_STATUS));
            EndDownloadDialog(*download, exitWay);
            view.ownPortOpenAfterEnd = download->Model().Port().IsOpen();
        });
    }

    static void EndDownloadDialog(QtDebugInfoDlg& download, DebugExit exitWay) {
        switch (exitWay) {
            case DebugExit::ExitButton:
                QTest::mouseClick(download.GetDlgItem(IDOK), Qt::LeftButton);
                break;
            case DebugExit::EnterKey:
                QTest::keyClick(&download, Qt::Key_Return);
                break;
            case DebugExit::EscapeKey:
                QTest::keyClick(&download, Qt::Key_Escape);
                break;
            case DebugExit::CloseBox:
                download.close();
                break;
        }
    }

    // Button 1015 is hidden, so its click comes from the program, as its signal would.
    void ClickInfoDump() {
        qobject_cast<QAbstractButton*>(dialog->GetDlgItem(IDC_INFO_DUMP))->click();
    }

    DownloadDialogView view;
};

TEST_F(DebugDumpDialogTest, BlockOfEachSizeLandsInDebugBinWithTheBar) {
    struct Case {
        size_t length;
        std::vector<int> lastSteps;  // the end of the bar's course
    };
    const Case cases[] = {
        {4352, {98, 99, 100}},
        {100, {1, 2, 100}},
        {5000, {99, 100}},
    };
    for (const Case& c : cases) {
        view = {};
        prompts.boxes.clear();
        const std::vector<uint8_t> block = Block(c.length);
        const std::filesystem::path blockFile = workDir / "block.dat";
        WriteBytes(blockFile, block);
        VirtualTarget target({"--debug-file", blockFile.string()});
        MapPort(1, target.Device());
        ShowDialog();
        DriveDownloadDialog(1, DebugExit::ExitButton);

        ClickInfoDump();

        ASSERT_TRUE(view.seen);
        EXPECT_EQ(view.title, "Debug Info Download");
        EXPECT_EQ(view.statusAtOpen, "Press <Start> button...");
        EXPECT_EQ(view.statusAfterStart, "Debug file created!");
        EXPECT_FALSE(view.mainPortOpen) << "the main port is closed while the download runs";
        EXPECT_TRUE(view.ownPortOpen);
        EXPECT_EQ(view.ownPortName, "com1");
        ASSERT_GE(view.progressSteps.size(), c.lastSteps.size());
        EXPECT_TRUE(
            std::equal(c.lastSteps.rbegin(), c.lastSteps.rend(), view.progressSteps.rbegin()))
            << c.length << " bytes";
        EXPECT_TRUE(std::ranges::is_sorted(view.progressSteps));
        EXPECT_EQ(ReadBytes(workDir / "debug.bin"), block) << c.length << " bytes";
        EXPECT_TRUE(prompts.boxes.empty()) << "no box after an acknowledged jump";
        EXPECT_FALSE(dialog->Model().Port().IsOpen());
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
    }
}

TEST_F(DebugDumpDialogTest, EveryWayOfEndingReleasesThePortAndTheJumpFollows) {
    for (DebugExit exitWay :
         {DebugExit::ExitButton, DebugExit::EnterKey, DebugExit::EscapeKey, DebugExit::CloseBox}) {
        view = {};
        VirtualTarget target;
        MapPort(1, target.Device());
        ShowDialog();
        DriveDownloadDialog(0, exitWay);

        ClickInfoDump();

        ASSERT_TRUE(view.seen);
        EXPECT_FALSE(view.ownPortOpenAfterEnd) << static_cast<int>(exitWay);
        EXPECT_TRUE(prompts.boxes.empty()) << static_cast<int>(exitWay);
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const auto log = target.LogLines();
        EXPECT_TRUE(HasLine(log, "wake keyword 9600")) << static_cast<int>(exitWay);
        EXPECT_TRUE(HasLine(log, "jump ack")) << static_cast<int>(exitWay);
        EXPECT_FALSE(std::filesystem::exists(workDir / "debug.bin")) << "Start was never pressed";
    }
}

// An empty file says that nothing came, but never in place of an older download.
TEST_F(DebugDumpDialogTest, SilentBootloaderKeepsAnOlderFileAndWarnsAboutTheJump) {
    WriteText(workDir / "debug.bin", "an older download");
    VirtualTarget target({"--silent"});
    MapPort(1, target.Device());
    ShowDialog();
    DriveDownloadDialog(1, DebugExit::EscapeKey);

    ClickInfoDump();

    EXPECT_EQ(view.statusAfterStart, "Failed to receive debug info!");
    EXPECT_EQ(ReadText(workDir / "debug.bin"), "an older download");
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Jump not acknowledged!");
    EXPECT_EQ(prompts.boxes[0].owner, dialog.get());
}

TEST_F(DebugDumpDialogTest, MissingPortShowsTheBoxAndNoDownloadDialog) {
    ShowDialog();
    bool downloadDialogShown = false;
    QTimer::singleShot(0, [&downloadDialogShown] {
        if (auto* modal = QApplication::activeModalWidget()) {
            downloadDialogShown = true;
            modal->close();
        }
    });

    ClickInfoDump();

    EXPECT_FALSE(downloadDialogShown);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text.rfind("Error accessing com port!\ncom1 (", 0), 0u);
    EXPECT_NE(prompts.boxes[0].text.find("): No such file or directory"), std::string::npos);
    EXPECT_EQ(prompts.boxes[0].caption, "Com Port Error");
    EXPECT_EQ(prompts.boxes[0].owner, dialog.get());
    EXPECT_FALSE(dialog->Model().Port().IsOpen());
}

TEST_F(DebugDumpDialogTest, DownloadDialogFollowsTemplate132) {
    QtDebugInfoDlg download(prompts);
    download.Model().SetPortName((workDir / "no-port").string());
    download.Create();
    download.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&download));
    const DialogBaseUnits units = DialogBaseUnits::ForFont(download.font());
    EXPECT_EQ(download.size(), QSize(units.ToPixelsX(122), units.ToPixelsY(78)));
    EXPECT_EQ(QApplication::focusWidget(), download.GetDlgItem(IDC_DEBUG_START));
    EXPECT_TRUE(qobject_cast<QPushButton*>(download.GetDlgItem(IDOK))->isDefault());
    EXPECT_EQ(download.m_progress->value(), 0);
    EXPECT_FALSE(download.m_progress->isTextVisible());
    EXPECT_EQ(WindowText(download.GetDlgItem(IDC_DEBUG_STATUS)), "Press <Start> button...");
    ASSERT_EQ(prompts.boxes.size(), 1u) << "the port's own box for a port that did not open";
    EXPECT_FALSE(prompts.boxes[0].owned);
    download.reject();
}

}  // namespace
