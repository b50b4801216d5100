// SPDX-License-Identifier: MIT
// What the dialogs look like on screen, kept as artefacts: the main dialog and the About box.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "app/about_dlg.h"
#include "app/qt_debug_info_dlg.h"
#include "app/qt_text.h"
#include "dialog/resource_ids.h"
#include "dialog_test_support.h"
#include "support/paths.h"

namespace {

QImage Screen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

void SaveArtefact(const QImage& image, const char* name) {
    const std::string path = test_paths::ArtefactDir() + "/" + name;
    ASSERT_TRUE(image.save(QtText(path), "PNG")) << path;
    std::cout << "saved " << path << "\n";
}

bool HasColour(const QImage& image, const QRect& area, QColor colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

using DialogLookTest = DialogTest;

TEST_F(DialogLookTest, MainDialogOnScreenWithItsLamps) {
    ShowDialog();
    const QImage screen = Screen(*dialog);
    SaveArtefact(screen, "zentrik_dialog.png");

    EXPECT_TRUE(HasColour(screen, dialog->m_lampTx.geometry(), QColor(0, 128, 0))) << "dark green";
    EXPECT_TRUE(HasColour(screen, dialog->m_lampRx.geometry(), QColor(128, 0, 0))) << "dark red";
    for (const CIndicatorLamp* lamp : {&dialog->m_lampHex, &dialog->m_lampBin}) {
        EXPECT_TRUE(HasColour(screen, lamp->geometry(), QColor(128, 128, 128)));
        EXPECT_FALSE(HasColour(screen, lamp->geometry(), QColor(0, 0, 255)));
    }
}

// The device and version fields hold their longest texts with room to spare at both edges.
TEST_F(DialogLookTest, TheTargetLabelsKeepTheirLongestTextsClearOfTheFrame) {
    constexpr int kRoom = 2;  // pixels at least, inside the frame, on each side
    ShowDialog();
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {IDC_VERSION, "Bootloader version: ?.??"},
        {IDC_VERSION, "Bootloader version: 2.00"},
        {IDC_DEVICE, "Device: mega8535"},
        {IDC_DEVICE, "Device: unknown"},
    };
    for (const auto& c : cases) {
        auto* label = qobject_cast<QLabel*>(dialog->GetDlgItem(c.id));
        ASSERT_NE(label, nullptr);
        label->setText(c.text);
        const int textWidth = label->fontMetrics().horizontalAdvance(c.text);
        const int inside = label->contentsRect().width();
        EXPECT_GE(label->indent(), kRoom) << c.text;
        EXPECT_GE(inside - label->indent() - textWidth, kRoom)
            << c.text << ": " << textWidth << " px of text in " << inside << " px";
    }
}

TEST_F(DialogLookTest, AboutBoxOnScreen) {
    CAboutDlg about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    SaveArtefact(Screen(about), "about_box.png");
    EXPECT_EQ(QApplication::focusWidget(), about.Controls().Item(IDOK));
}

TEST_F(DialogLookTest, DebugInfoDialogOnScreen) {
    QtDebugInfoDlg download(prompts);
    download.Model().SetPortName((workDir / "no-port").string());
    download.Create();
    download.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&download));
    SaveArtefact(Screen(download), "debug_info_dialog.png");
    download.reject();
}

}  // namespace
