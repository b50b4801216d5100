// SPDX-License-Identifier: MIT
// Start Upload through the dialog against the virtual target: what reaches the flash, how the
// progress bar and the percent label follow the pages, and what is left afterwards.
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "dialog/resource_ids.h"
#include "dialog_test_support.h"
#include "support/file_contents.h"
#include "support/flash_compare.h"
#include "support/paths.h"
#include "support/recorded_lines.h"
#include "support/virtual_target.h"

namespace {

constexpr uint8_t kErased = 0xFF;

std::vector<uint8_t> Pattern(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<size_t>(std::ranges::count_if(
        lines, [&prefix](const std::string& line) { return line.starts_with(prefix); }));
}

// What the user could see while the result box was up.
struct ResultBoxMoment {
    int progress = -1;
    QString percent;
    QImage percentOnScreen;
};

class UploadDialogTest : public DialogTest {
protected:
    void Browse(const std::filesystem::path& file) {
        prompts.openAnswers.push_back(file.string());
        QTest::mouseClick(dialog->GetDlgItem(IDC_BROWSE), Qt::LeftButton);
    }

    void StartUpload() {
        QObject::connect(dialog->m_progress, &QProgressBar::valueChanged,
                         [this](int value) { progressSteps.push_back(value); });
        prompts.whileShown = [this](const ShownBox&) {
            moment.progress = dialog->m_progress->value();
            moment.percent = ControlText(*dialog, IDC_PERCENT);
            moment.percentOnScreen = dialog->screen()
                                         ->grabWindow(dialog->winId())
                                         .toImage()
                                         .copy(dialog->GetDlgItem(IDC_PERCENT)->geometry());
        };
        QTest::mouseClick(dialog->GetDlgItem(IDC_START_UPLOAD), Qt::LeftButton);
    }

    void ExpectOneBox(const std::string& text, const char* caption, MessageIcon icon) {
        ASSERT_EQ(prompts.boxes.size(), 1u);
        EXPECT_EQ(prompts.boxes[0].text, text);
        EXPECT_EQ(prompts.boxes[0].caption, caption);
        EXPECT_EQ(prompts.boxes[0].icon, icon);
        EXPECT_EQ(prompts.boxes[0].owner, dialog.get());
    }

    // "File upload OK!" with whether the bootloader verified the flash, then the bytes sent.
    void ExpectUploadOk(bool verified, size_t bytes) {
        ASSERT_EQ(prompts.boxes.size(), 1u);
        const std::string& text = prompts.boxes[0].text;
        ExpectOneBox(text, "Info", MessageIcon::Information);
        const std::vector<std::string> lines = LinesOf(text);
        ASSERT_EQ(lines.size(), 3u) << text;
        EXPECT_EQ(lines[0], "File upload OK!");
        EXPECT_TRUE(lines[1].starts_with(verified ? "Verified: " : "Not verified: ")) << text;
        EXPECT_TRUE(lines[2].starts_with(std::to_string(bytes) + " bytes in ")) << text;
    }

    std::vector<int> progressSteps;
    ResultBoxMoment moment;
};

TEST_F(UploadDialogTest, RawImagePageByPageWithTheProgressFollowing) {
    struct Case {
        const char* device;
        const char* file;
        size_t length;
        unsigned pageSize;
        const char* identifyLog;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {"0x82", "image.bin", 1000, 128, "identify flag=0", {12, 25, 38, 51, 64, 76, 89, 100, 0}},
        {"0x62", "image.bin", 256, 64, "identify flag=0", {25, 50, 75, 100, 0}},
        {"0x91", "image.enc", 300, 128, "identify flag=1", {42, 85, 100, 0}},
    };
    for (const Case& c : cases) {
        progressSteps.clear();
        prompts.boxes.clear();
        VirtualTarget target({"--device", c.device});
        MapPort(1, target.Device());
        ShowDialog();
        const QImage blankPercent = dialog->screen()
                                        ->grabWindow(dialog->winId())
                                        .toImage()
                                        .copy(dialog->GetDlgItem(IDC_PERCENT)->geometry());
        const std::vector<uint8_t> image = Pattern(c.length);
        WriteBytes(workDir / c.file, image);
        Browse(workDir / c.file);

        StartUpload();

        ExpectUploadOk(false, c.length);
        EXPECT_EQ(progressSteps, c.steps) << c.file << " at " << c.pageSize;
        EXPECT_EQ(moment.progress, 100);
        EXPECT_EQ(moment.percent, "100 %");
        EXPECT_NE(moment.percentOnScreen, blankPercent) << "the percent label was not painted";
        EXPECT_EQ(dialog->m_progress->value(), 0);
        EXPECT_EQ(ControlText(*dialog, IDC_PERCENT), "");
        EXPECT_FALSE(dialog->Model().Port().IsOpen());

        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const auto log = target.LogLines();
        EXPECT_EQ(CountLines(log, "page "), (c.length + c.pageSize - 1) / c.pageSize);
        EXPECT_EQ(CountLines(log, c.identifyLog), 1u);
        const std::vector<uint8_t> flash = target.Flash();
        ASSERT_GE(flash.size(), image.size());
        EXPECT_TRUE(FlashStartsWith(flash, image, c.pageSize)) << c.file;
        const size_t pagesEnd = (c.length + c.pageSize - 1) / c.pageSize * c.pageSize;
        for (size_t i = c.length; i < pagesEnd; ++i) {
            EXPECT_EQ(flash[i], kErased) << "tail byte " << i;
        }
    }
}

TEST_F(UploadDialogTest, HexFileGoesOutAsItsPageImageWhichStaysUntilExit) {
    VirtualTarget target({"--device", "0x62"});
    MapPort(1, target.Device());
    ShowDialog();
    const std::filesystem::path examples =
        std::filesystem::path(test_paths::SourceDir()) / "res/examples";
    std::filesystem::copy_file(examples / "blink_atmega8.hex", workDir / "BLINK.HEX");
    Browse(workDir / "BLINK.HEX");
    ASSERT_EQ(dialog->m_lampHex.m_nState, CIndicatorLamp::LampLit);

    StartUpload();

    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const std::vector<uint8_t> program = ReadBytes(examples / "blink_atmega8.bin");
    const std::vector<uint8_t> pageImage = ReadBytes(workDir / kPageImageFile);
    ExpectUploadOk(false, pageImage.size());
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(pageImage.size() % 64, 0u);
    EXPECT_TRUE(std::equal(program.begin(), program.end(), pageImage.begin()));
    const std::vector<uint8_t> flash = target.Flash();
    ASSERT_GE(flash.size(), pageImage.size());
    EXPECT_TRUE(FlashStartsWith(flash, pageImage, 64));

    QTest::mouseClick(dialog->GetDlgItem(IDCANCEL), Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(workDir / kPageImageFile));
}

TEST_F(UploadDialogTest, MissingPortKeepsThePercentLabelAndSendsNothing) {
    ShowDialog();
    WriteBytes(workDir / "image.bin", Pattern(10));
    Browse(workDir / "image.bin");
    dialog->SetItemText(IDC_PERCENT, "40 %");
    dialog->SetItemText(IDC_DEVICE, "Device: mega16");
    ASSERT_TRUE(dialog->Model().UpdateData(true));

    StartUpload();

    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text.rfind("Error accessing com port!\ncom1 (", 0), 0u);
    EXPECT_NE(prompts.boxes[0].text.find("): No such file or directory"), std::string::npos);
    ExpectOneBox(prompts.boxes[0].text, "Com Port Error", MessageIcon::Error);
    EXPECT_EQ(dialog->m_progress->value(), 0);
    EXPECT_EQ(ControlText(*dialog, IDC_PERCENT), "40 %");
    EXPECT_EQ(ControlText(*dialog, IDC_DEVICE), "Device: mega16");
    EXPECT_FALSE(dialog->Model().Port().IsOpen());
}

// The dialog says "File upload OK!" only for pages acknowledged for certain; a page that was
// acknowledged only after a repeat request brings a warning that names it, and the doubtful
// image is not started.
TEST_F(UploadDialogTest, ADoubtfulPageBringsAWarningInsteadOfOk) {
    VirtualTarget target({"--device", "0x62", "--lose-reply", "2"});  // frame 2: the first page
    MapPort(1, target.Device());
    ShowDialog();
    WriteBytes(workDir / "image.bin", Pattern(100));
    Browse(workDir / "image.bin");

    StartUpload();

    ExpectOneBox(
        "File upload not confirmed!\npage 0 (0x0000) of pages 0-1 was acknowledged only after a "
        "repeat request and may not have been written, so the application was not started: "
        "the target stays in its bootloader; upload again",
        "Bootloader Warning", MessageIcon::Warning);
    EXPECT_EQ(dialog->m_progress->value(), 0);
    EXPECT_FALSE(dialog->Model().Port().IsOpen());
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_FALSE(HasLine(target.LogLines(), "jump ack"));
}

// Against our bootloader's tag (pages by number, the checksum before the jump, the fastest
// rate): the dialog keeps its "File upload OK!" for an image the checksum confirmed, and a
// page the checksum finds wrong is never that, nor started.
TEST_F(UploadDialogTest, OurBootloaderVerifiesBeforeFileUploadOk) {
    const std::vector<uint8_t> image = Pattern(1000);
    const struct {
        const char* name;
        std::vector<std::string> faults;
        bool ok;
    } cases[] = {
        {"verified", {}, true},
        {"a page the flash does not keep", {"--forget-page", "3"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.boxes.clear();
        std::vector<std::string> args = {"--protocol", "2", "--real-time", "--device", "0x82"};
        args.insert(args.end(), c.faults.begin(), c.faults.end());
        VirtualTarget target(args);
        MapPort(1, target.Device());
        ShowDialog();
        WriteBytes(workDir / "image.bin", image);
        Browse(workDir / "image.bin");

        StartUpload();

        ASSERT_EQ(prompts.boxes.size(), 1u);
        if (c.ok) {
            ExpectUploadOk(true, image.size());
        } else {
            EXPECT_NE(prompts.boxes[0].text.rfind("File upload OK!", 0), 0u)
                << prompts.boxes[0].text;
            EXPECT_NE(prompts.boxes[0].icon, MessageIcon::Information);
        }
        EXPECT_FALSE(dialog->Model().Port().IsOpen());
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const auto log = target.LogLines();
        EXPECT_EQ(HasLine(log, "jump ack"), c.ok);
        EXPECT_GE(CountLines(log, "checksum "), 1u) << "the image was checked before the jump";
        EXPECT_EQ(CountLines(log, "page "), 0u) << "no 'P' frames to our bootloader";
        EXPECT_GE(CountLines(log, "rate "), 1u) << "frames at a faster rate";
        const std::vector<uint8_t> flash = target.Flash();
        ASSERT_GE(flash.size(), image.size());
        EXPECT_EQ(std::equal(image.begin(), image.end(), flash.begin()), c.ok);
    }
}

// While the pages go out, what cannot act is disabled and Start Upload reads Cancel; a click on
// Cancel or an Esc that comes then (queued, as a user's input waits for the busy thread) ends
// the upload at the next page, with the board left in its bootloader and the dialog open.
TEST_F(UploadDialogTest, CancelOrEscWhileThePagesGoOutStopsAtTheNextPage) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        prompts.boxes.clear();
        VirtualTarget target({"--device", "0x62"});
        MapPort(1, target.Device());
        ShowDialog();
        WriteBytes(workDir / "image.bin", Pattern(64 * 8));
        Browse(workDir / "image.bin");
        auto* button = qobject_cast<QPushButton*>(dialog->GetDlgItem(IDC_START_UPLOAD));
        QString shownText;
        std::vector<bool> othersEnabled;
        bool asked = false;
        QObject::connect(dialog->m_progress, &QProgressBar::valueChanged, [&](int value) {
            if (asked || value == 0) {
                return;
            }
            asked = true;
            shownText = button->text();
            for (const int id :
                 {IDC_BROWSE, IDC_CHECK_TARGET, IDC_COMBO_PORT, IDC_ADDRESS, IDC_PATH, IDCANCEL}) {
                othersEnabled.push_back(dialog->GetDlgItem(id)->isEnabled());
            }
            if (escape) {
                QWidget* focus = dialog->focusWidget();
                QCoreApplication::postEvent(
                    focus != nullptr ? focus : dialog.get(),
                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            } else {
                QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            }
        });

        QTest::mouseClick(button, Qt::LeftButton);

        EXPECT_EQ(shownText, "Cancel");
        EXPECT_EQ(othersEnabled, std::vector<bool>(6, false));
        ExpectOneBox(
            "Interrupted!\ninterrupted after 1 of 8 pages: the target stays in its bootloader; "
            "upload again",
            "Bootloader Warning", MessageIcon::Warning);
        EXPECT_TRUE(dialog->isVisible()) << "Esc stopped the upload, not the dialog";
        EXPECT_EQ(button->text(), "Start Upload");
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(dialog->GetDlgItem(IDC_BROWSE)->isEnabled());
        EXPECT_FALSE(dialog->Model().Port().IsOpen());
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const auto log = target.LogLines();
        EXPECT_EQ(CountLines(log, "page "), 1u);
        EXPECT_EQ(CountLines(log, "jump"), 0u) << "the application was not started";
    }
}

// A file that cannot be sent is refused before the port opens: the target is never woken.
TEST_F(UploadDialogTest, AFileThatVanishedSinceBrowseIsRefusedBeforeWaking) {
    VirtualTarget target;
    MapPort(1, target.Device());
    ShowDialog();
    WriteBytes(workDir / "image.bin", Pattern(10));
    Browse(workDir / "image.bin");
    std::filesystem::remove(workDir / "image.bin");

    StartUpload();

    ExpectOneBox(
        "Error opening file!\n" + (workDir / "image.bin").string() + ": No such file or directory",
        "File Error", MessageIcon::Error);
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(target.LogLines().empty()) << "nothing was woken";
}

}  // namespace
