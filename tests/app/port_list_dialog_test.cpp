// SPDX-License-Identifier: MIT
// The Qt dialog's port list: looked up again as it drops down, so that an adapter plugged in
// meanwhile is there, its open list as wide as its longest entry, and the chosen adapter the
// port that Check Target opens. Screenshots of the list before and after an adapter is added
// go to the artefact folder. The list's rules are the model's (tests/dialog).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <filesystem>

#include "app/qt_text.h"
#include "dialog/resource_ids.h"
#include "dialog_test_support.h"
#include "ports/port_list.h"
#include "support/late_adapter.h"
#include "support/paths.h"
#include "support/virtual_target.h"

namespace {

constexpr char kAdapterLink[] = "usb-FTDI_TTL232R-3V3_FT7LATE1-if00-port0";

class PortListDialogTest : public DialogTest {
protected:
    void SetUp() override {
        ShowDialog(
            [this](QtLoaderDlg& shown) { shown.Model().SetPortLister([this] { return machine; }); });
    }

    QComboBox* Ports() const { return dialog->m_comboPort; }
    QStringList Entries() const {
        QStringList entries;
        for (int i = 0; i < Ports()->count(); ++i) {
            entries << Ports()->itemText(i);
        }
        return entries;
    }

    // The list dropped down as the user's click does it; the picture of the window with it.
    QImage DropDown() {
        Ports()->showPopup();
        QWidget* popup = Ports()->view()->window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        QCoreApplication::processEvents();
        popupWidth = popup->width();
        const QRect area = dialog->frameGeometry().united(popup->geometry());
        QImage shot(area.size(), QImage::Format_RGB32);
        shot.fill(Qt::darkGray);
        QPainter painter(&shot);
        for (QWidget* window : {static_cast<QWidget*>(dialog.get()), popup}) {
            const QPixmap shown = window->screen()->grabWindow(window->winId());
            painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), shown);
        }
        Ports()->hidePopup();
        return shot;
    }

    void Save(const QImage& shot, const std::string& name) {
        const std::string path = test_paths::ArtefactDir() + "/" + name;
        EXPECT_TRUE(shot.save(QtText(path))) << path;
    }

    std::vector<SerialPortInfo> machine;
    int popupWidth = 0;
};

TEST_F(PortListDialogTest, AnAdapterPluggedInWhileTheDialogIsOpenAppearsWhenTheListDropsDown) {
    QStringList comEntries;
    for (int number = 1; number <= 4; ++number) {
        comEntries << QtText(scratch.ComEntry(number));
    }
    EXPECT_EQ(Entries(), comEntries);
    Save(DropDown(), "port-list-before.png");

    machine = {LateAdapter(std::string("/dev/serial/by-id/") + kAdapterLink)};
    const QImage shot = DropDown();
    Save(shot, "port-list-adapter-added.png");
    const QString entry = QString(kAdapterLink) + " (TTL232R-3V3)";
    EXPECT_EQ(Entries(), comEntries + QStringList{entry});
    EXPECT_EQ(Ports()->currentText(), comEntries.front());
    const int textWidth = QFontMetrics(Ports()->view()->font()).horizontalAdvance(entry);
    EXPECT_GT(popupWidth, textWidth) << "the open list cuts its longest entry off";
    EXPECT_GT(popupWidth, Ports()->width());
}

TEST_F(PortListDialogTest, TheChosenAdapterIsThePortThatCheckTargetOpens) {
    VirtualTarget target({"--device", "0x62"});
    const std::string link = scratch.Path(kAdapterLink);
    std::filesystem::create_symlink(target.Device(), link);
    machine = {LateAdapter(link)};
    DropDown();
    ASSERT_EQ(Ports()->count(), 5);
    Ports()->setCurrentIndex(4);
    QTest::mouseClick(dialog->GetDlgItem(IDC_CHECK_TARGET), Qt::LeftButton);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Target check OK!");
    EXPECT_EQ(ControlText(*dialog, IDC_DEVICE), "Device: mega8");
}

}  // namespace
