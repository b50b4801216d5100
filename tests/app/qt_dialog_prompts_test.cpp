// SPDX-License-Identifier: MIT
// The program's own Open dialog and message box, driven by a timer while they are up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <fstream>

#include "app/qt_dialog_prompts.h"
#include "app/qt_text.h"
#include "dialog_test_support.h"

namespace {

// Runs `answer` on the modal window once it is up.
template <class Modal>
void WhenUp(const std::function<void(Modal&)>& answer) {
    QTimer::singleShot(0, [answer] {
        Modal* modal = nullptr;
        WaitUntil([&modal] {
            modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
            return modal != nullptr;
        });
        ASSERT_NE(modal, nullptr);
        answer(*modal);
    });
}

const OpenFileRequest kRequest{
    "Open File",
    ParseFileFilter("All Files (*.*)|*.*|Hex Files (*.hex)|*.hex|Binary Files(*.bin)|*.bin||")};

using QtDialogPromptsTest = DialogTest;

TEST_F(QtDialogPromptsTest, OpenDialogShowsTheFileTypesAsWrittenAndReturnsTheFullPath) {
    const std::filesystem::path file = workDir / "fw.old" / "firmware";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "image";
    QStringList shownTypes;
    QString title;
    QStringList shownFilters;
    WhenUp<QFileDialog>([&](QFileDialog& fileDialog) {
        title = fileDialog.windowTitle();
        shownFilters = fileDialog.nameFilters();
        auto* types = fileDialog.findChild<QComboBox*>("fileTypeCombo");
        for (int i = 0; types != nullptr && i < types->count(); ++i) {
            shownTypes << types->itemText(i);
        }
        fileDialog.selectFile(QtText(file.string()));
        static_cast<QDialog&>(fileDialog).accept();
    });

    QtDialogPrompts qtPrompts;
    const std::optional<std::string> chosen = qtPrompts.OpenFile(nullptr, kRequest);

    EXPECT_EQ(title, "Open File");
    EXPECT_EQ(shownTypes,
              QStringList({"All Files (*.*)", "Hex Files (*.hex)", "Binary Files(*.bin)"}));
    ASSERT_FALSE(shownFilters.isEmpty());
    EXPECT_EQ(shownFilters[0], "All Files (*.*) (*)") << "a name without a dot must show too";
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, file.string());
}

TEST_F(QtDialogPromptsTest, CancelledOpenDialogReturnsNothing) {
    WhenUp<QFileDialog>([](QFileDialog& fileDialog) { fileDialog.reject(); });
    QtDialogPrompts qtPrompts;
    EXPECT_FALSE(qtPrompts.OpenFile(nullptr, kRequest).has_value());
}

TEST_F(QtDialogPromptsTest, MessageBoxShowsTextCaptionIconAndOkOnly) {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    WhenUp<QMessageBox>([&](QMessageBox& box) {
        text = box.text();
        caption = box.windowTitle();
        icon = box.icon();
        buttons = box.standardButtons();
        box.accept();
    });
    QtDialogPrompts qtPrompts;
    qtPrompts.MessageBox(nullptr, "Error accessing com port!", "Com Port Error",
                         MessageIcon::Error);
    EXPECT_EQ(text, "Error accessing com port!");
    EXPECT_EQ(caption, "Com Port Error");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

}  // namespace
