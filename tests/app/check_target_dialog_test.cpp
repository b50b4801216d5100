// SPDX-License-Identifier: MIT
// Check Target from its button against the virtual target on a pseudo-terminal mapped to a
// COM port: the boxes, the labels, the lamps and what the target heard.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "dialog/resource_ids.h"
#include "dialog_test_support.h"
#include "support/recorded_lines.h"
#include "support/virtual_target.h"

namespace {

using Lamp = CIndicatorLamp;

struct ExpectedBox {
    std::string text;
    const char* caption;
    MessageIcon icon;
    bool owned;
};

void ExpectBoxes(const std::vector<ShownBox>& shown, const std::vector<ExpectedBox>& expected,
                 const QWidget* dialog) {
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[i].text, expected[i].text) << "box " << i;
        EXPECT_EQ(shown[i].caption, expected[i].caption) << "box " << i;
        EXPECT_EQ(shown[i].icon, expected[i].icon) << "box " << i;
        EXPECT_EQ(shown[i].owned, expected[i].owned) << "box " << i;
        if (expected[i].owned) {
            EXPECT_EQ(shown[i].owner, dialog) << "box " << i;
        }
    }
}

QImage Screen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

bool ScreenShowsColour(const QImage& screen, const QRect& area, QColor colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (screen.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

// What the user could see while the first box of the check was up.
struct FirstBoxMoment {
    bool seen = false;
    bool txLit = false;
    bool rxLit = false;
    bool txLitOnScreen = false;
    bool rxLitOnScreen = false;
    QString device;
    QString version;
    QImage labels;  // the device and version labels on screen
};

class CheckTargetDialogTest : public DialogTest {
protected:
    QRect LabelsArea() const {
        return dialog->GetDlgItem(IDC_DEVICE)
            ->geometry()
            .united(dialog->GetDlgItem(IDC_VERSION)->geometry());
    }

    void WatchFirstBox() {
        prompts.whileShown = [this](const ShownBox&) {
            if (moment.seen) {
                return;
            }
            moment.seen = true;
            moment.txLit = dialog->m_lampTx.m_nState == Lamp::LampLit;
            moment.rxLit = dialog->m_lampRx.m_nState == Lamp::LampLit;
            const QImage screen = Screen(*dialog);
            moment.txLitOnScreen =
                ScreenShowsColour(screen, dialog->m_lampTx.geometry(), QColor(0, 255, 0));
            moment.rxLitOnScreen =
                ScreenShowsColour(screen, dialog->m_lampRx.geometry(), QColor(255, 0, 0));
            moment.device = ControlText(*dialog, IDC_DEVICE);
            moment.version = ControlText(*dialog, IDC_VERSION);
            moment.labels = screen.copy(LabelsArea());
        };
    }

    void ClickCheckTarget() {
        QTest::mouseClick(dialog->GetDlgItem(IDC_CHECK_TARGET), Qt::LeftButton);
    }

    FirstBoxMoment moment;
};

TEST_F(CheckTargetDialogTest, AnsweringTargetShowsItsDeviceAndVersionWithTheLampsLit) {
    VirtualTarget target({"--device", "0x62", "--loader-version", "102"});
    MapPort(1, target.Device());
    ShowDialog();
    const QImage blankLabels = Screen(*dialog).copy(LabelsArea());
    WatchFirstBox();

    ClickCheckTarget();

    ExpectBoxes(prompts.boxes, {{"Target check OK!", "Info", MessageIcon::Information, true}},
                dialog.get());
    EXPECT_EQ(ControlText(*dialog, IDC_DEVICE), "Device: mega8");
    EXPECT_EQ(ControlText(*dialog, IDC_VERSION), "Bootloader version: 1.02");
    ASSERT_TRUE(moment.seen);
    EXPECT_EQ(moment.device, "Device: mega8");
    EXPECT_EQ(moment.version, "Bootloader version: 1.02");
    EXPECT_NE(moment.labels, blankLabels) << "the labels were not painted before the box";
    EXPECT_TRUE(moment.txLit);
    EXPECT_TRUE(moment.rxLit);
    EXPECT_TRUE(moment.txLitOnScreen);
    EXPECT_TRUE(moment.rxLitOnScreen);
    EXPECT_FALSE(dialog->Model().Port().IsOpen());

    EXPECT_TRUE(WaitUntil(
        [this] { return !dialog->m_lampTx.m_bFlashing && !dialog->m_lampRx.m_bFlashing; }));
    EXPECT_EQ(dialog->m_lampTx.m_nState, Lamp::LampDark);
    EXPECT_EQ(dialog->m_lampRx.m_nState, Lamp::LampDark);

    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const auto log = target.LogLines();
    EXPECT_TRUE(HasLine(log, "wake keyword 9600"));
    EXPECT_TRUE(HasLine(log, "identify flag=0"));
    EXPECT_TRUE(HasLine(log, "jump ack"));
}

TEST_F(CheckTargetDialogTest, SilentTargetGivesUnknownDeviceAndBothWarningsInOrder) {
    VirtualTarget target({"--silent"});
    MapPort(1, target.Device());
    ShowDialog();
    WatchFirstBox();

    ClickCheckTarget();

    ExpectBoxes(
        prompts.boxes,
        {{"Error checking target!\nnothing answered: check the wake-up rate (9600 baud), the "
          "address (0, the plain wake-up), the cable and the target's power\nthe "
          "application on the target must take the wake-up; otherwise press the "
          "target's reset and try again at once",
          "Bootloader Warning", MessageIcon::Warning, true},
         {"Jump not acknowledged!", "Bootloader Warning", MessageIcon::Warning, true}},
        dialog.get());
    EXPECT_EQ(moment.device, "Device: unknown");
    EXPECT_EQ(moment.version, "Bootloader version: ?.??");
    // The lamp's timer ran when the check let input through after the identify's long wait.
    EXPECT_FALSE(moment.txLit) << "the Tx lamp still lit a second after its last frame";
    EXPECT_FALSE(dialog->Model().Port().IsOpen());
    EXPECT_TRUE(WaitUntil([this] { return !dialog->m_lampTx.m_bFlashing; }));
    EXPECT_EQ(dialog->m_lampTx.m_nState, Lamp::LampDark);
}

TEST_F(CheckTargetDialogTest, PortComboAndAddressChooseTheLineAndTheWakeUp) {
    VirtualTarget target({"--address", "12"});
    MapPort(3, target.Device());
    ShowDialog();
    dialog->m_comboPort->setCurrentIndex(2);
    auto* address = qobject_cast<QLineEdit*>(dialog->GetDlgItem(IDC_ADDRESS));
    address->clear();
    QTest::keyClicks(address, "12");

    ClickCheckTarget();

    ExpectBoxes(prompts.boxes, {{"Target check OK!", "Info", MessageIcon::Information, true}},
                dialog.get());
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(HasLine(target.LogLines(), "wake address 12 9600"));
}

TEST_F(CheckTargetDialogTest, IdentifyFrameCarriesTheEncryptionFlag) {
    VirtualTarget target;
    MapPort(1, target.Device());
    ShowDialog();
    emit dialog->m_lampEncrypt.clicked();
    ASSERT_EQ(dialog->m_lampEncrypt.m_nState, Lamp::LampLit);

    ClickCheckTarget();

    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(HasLine(target.LogLines(), "identify flag=1"));
}

TEST_F(CheckTargetDialogTest, ASecondCheckStartsFromBlankLabels) {
    VirtualTarget target;
    MapPort(1, target.Device());
    ShowDialog();
    ClickCheckTarget();
    ASSERT_EQ(ControlText(*dialog, IDC_DEVICE), "Device: mega8");
    MapPort(1, (workDir / "unplugged").string());
    prompts.boxes.clear();

    ClickCheckTarget();

    ExpectBoxes(prompts.boxes,
                {{"Error accessing com port!\ncom1 (" + (workDir / "unplugged").string() +
                      "): No such file or directory",
                  "Com Port Error", MessageIcon::Error, true}},
                dialog.get());
    EXPECT_EQ(ControlText(*dialog, IDC_DEVICE), "");
    EXPECT_EQ(ControlText(*dialog, IDC_VERSION), "");
    EXPECT_FALSE(dialog->Model().Port().IsOpen());
}

// A device that is no serial line: the port's own box comes up without an owner, says why,
// and ends the check: nothing is sent and nothing is left open.
TEST_F(CheckTargetDialogTest, PortsOwnBoxesHaveNoOwner) {
    MapPort(1, "/dev/null");
    ShowDialog();

    ClickCheckTarget();

    ExpectBoxes(prompts.boxes,
                {{"GetCommState Error\ncom1 (/dev/null): not a serial line",
                  "Error", MessageIcon::Error, false}},
                dialog.get());
    EXPECT_EQ(ControlText(*dialog, IDC_DEVICE), "");
    EXPECT_FALSE(dialog->Model().Port().IsOpen());
}

}  // namespace
