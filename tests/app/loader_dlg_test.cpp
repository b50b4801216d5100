// SPDX-License-Identifier: MIT
// The main dialog without a target: its state after start, how it ends, the address entry,
// the window menu and the About box.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "app/about_dlg.h"
#include "app/qt_text.h"
#include "app/up_down_control.h"
#include "dialog/resource_ids.h"
#include "dialog_test_support.h"
#include "support/pty_pair.h"

namespace {

using Lamp = CIndicatorLamp;

struct LampLook {
    int row;
    int state;
    int offset;
};

LampLook LookOf(const Lamp& lamp) {
    return {lamp.m_nRow, lamp.m_nState, lamp.m_nOffset};
}

bool operator==(const LampLook& a, const LampLook& b) {
    return a.row == b.row && a.state == b.state && a.offset == b.offset;
}

std::ostream& operator<<(std::ostream& out, const LampLook& look) {
    return out << "(row " << look.row << ", state " << look.state << ", offset " << look.offset
               << ")";
}

void CreateFile(const char* name) {
    std::ofstream(name) << "page image";
}

bool FileExists(const char* name) {
    return std::filesystem::exists(name);
}

QLineEdit* AddressEdit(const QtLoaderDlg& dialog) {
    return qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_ADDRESS));
}

// Runs `answer` on the next modal window once it is up (the About box), then closes it.
void AnswerNextModal(const std::function<void(QWidget*)>& answer) {
    QTimer::singleShot(0, [answer] {
        QWidget* modal = nullptr;
        WaitUntil([&modal] { return (modal = QApplication::activeModalWidget()) != nullptr; });
        ASSERT_NE(modal, nullptr);
        answer(modal);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
}

using LoaderDialogTest = DialogTest;

TEST_F(LoaderDialogTest, StartsBlankWithAddressZeroAndTheLampsOfTheTable) {
    ShowDialog();

    for (int id : {IDC_PATH, IDC_VERSION, IDC_DEVICE, IDC_PERCENT}) {
        EXPECT_EQ(ControlText(*dialog, id), "") << "control " << id;
    }
    EXPECT_EQ(ControlText(*dialog, IDC_ADDRESS), "0");
    EXPECT_EQ(dialog->Model().Address(), 0);
    EXPECT_FALSE(dialog->GetDlgItem(IDC_START_UPLOAD)->isEnabled());
    EXPECT_EQ(dialog->m_comboPort->currentText(), QtText(scratch.ComEntry(1)));
    EXPECT_EQ(dialog->m_comboBaud->currentText(), "9600");
    EXPECT_EQ(dialog->m_progress->value(), 0);
    EXPECT_EQ(dialog->windowTitle(), "Zentrik");
    EXPECT_EQ(QApplication::focusWidget(), dialog->GetDlgItem(IDCANCEL)) << "first tab stop";

    EXPECT_EQ(LookOf(dialog->m_lampTx),
              (LampLook{Lamp::LampRowGreen, Lamp::LampDark, Lamp::LampRound}));
    EXPECT_EQ(LookOf(dialog->m_lampRx),
              (LampLook{Lamp::LampRowRed, Lamp::LampDark, Lamp::LampRound}));
    EXPECT_EQ(LookOf(dialog->m_lampEncrypt),
              (LampLook{Lamp::LampRowYellow, Lamp::LampGrey, Lamp::LampSquare}));
    EXPECT_EQ(LookOf(dialog->m_lampHex),
              (LampLook{Lamp::LampRowBlue, Lamp::LampGrey, Lamp::LampSquare}));
    EXPECT_EQ(LookOf(dialog->m_lampBin),
              (LampLook{Lamp::LampRowBlue, Lamp::LampGrey, Lamp::LampSquare}));
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(LoaderDialogTest, TemplateCaptionGivesWayToTheTitleAtTheFirstPaint) {
    dialog = std::make_unique<QtLoaderDlg>(prompts);
    dialog->Create();
    EXPECT_EQ(dialog->windowTitle(), "Plovane");
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_TRUE(WaitUntil([this] { return dialog->windowTitle() == "Zentrik"; }));
}

TEST_F(LoaderDialogTest, LampsTakeTheirPlaceholdersPlaces) {
    ShowDialog();
    const DialogBaseUnits units = DialogBaseUnits::ForFont(dialog->font());
    struct Case {
        const Lamp* lamp;
        int id;
        DialogRect rect;
        bool visible;
    };
    const Case cases[] = {
        {&dialog->m_lampTx, IDC_LAMP_TX, {12, 46, 8, 8}, true},
        {&dialog->m_lampRx, IDC_LAMP_RX, {38, 46, 8, 8}, true},
        {&dialog->m_lampEncrypt, IDC_LAMP_ENCRYPT, {74, 46, 8, 8}, false},
        {&dialog->m_lampHex, IDC_LAMP_HEX, {74, 35, 8, 8}, true},
        {&dialog->m_lampBin, IDC_LAMP_BIN, {128, 35, 8, 8}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialog->GetDlgItem(c.id), c.lamp) << c.id;
        EXPECT_EQ(c.lamp->parentWidget(), dialog.get()) << c.id;
        EXPECT_EQ(c.lamp->geometry(), units.ToPixels(c.rect)) << c.id;
        EXPECT_EQ(c.lamp->isVisible(), c.visible) << c.id;
    }
}

enum class ExitWay { ExitButton, EscapeKey, CloseBox, WindowMenuClose };

class ExitTest : public DialogTest,
                 public ::testing::WithParamInterface<std::tuple<ExitWay, bool>> {};

TEST_P(ExitTest, DeletesThePageImageSilentlyClosesThePortAndEnds) {
    const auto [way, imageExists] = GetParam();
    if (imageExists) {
        CreateFile(kPageImageFile);
    }
    ShowDialog();
    PtyPair line;
    ASSERT_TRUE(dialog->Model().Port().Open(line.SlavePath()));

    switch (way) {
        case ExitWay::ExitButton:
            QTest::mouseClick(dialog->GetDlgItem(IDCANCEL), Qt::LeftButton);
            break;
        case ExitWay::EscapeKey:
            QTest::keyClick(AddressEdit(*dialog), Qt::Key_Escape);
            break;
        case ExitWay::CloseBox:
            dialog->close();
            break;
        case ExitWay::WindowMenuClose:
            dialog->SystemMenu()->actions().front()->trigger();
            break;
    }

    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(FileExists(kPageImageFile));
    EXPECT_FALSE(dialog->Model().Port().IsOpen());
    EXPECT_TRUE(prompts.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, ExitTest,
                         ::testing::Combine(::testing::Values(ExitWay::ExitButton,
                                                              ExitWay::EscapeKey, ExitWay::CloseBox,
                                                              ExitWay::WindowMenuClose),
                                            ::testing::Bool()));

TEST_F(LoaderDialogTest, EnterWithAValidAddressEndsAndLeavesImageAndPort) {
    CreateFile(kPageImageFile);
    ShowDialog();
    PtyPair line;
    ASSERT_TRUE(dialog->Model().Port().Open(line.SlavePath()));
    AddressEdit(*dialog)->clear();
    QTest::keyClicks(AddressEdit(*dialog), "12");
    QWidget* path = dialog->GetDlgItem(IDC_PATH);
    path->setFocus();

    QTest::keyClick(path, Qt::Key_Return);

    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->Model().Address(), 12);
    EXPECT_TRUE(FileExists(kPageImageFile));
    EXPECT_TRUE(dialog->Model().Port().IsOpen());
    EXPECT_TRUE(prompts.boxes.empty());
    dialog->Model().Port().Close();
}

TEST_F(LoaderDialogTest, EnterWithAnEmptyAddressComplainsAndStays) {
    ShowDialog();
    AddressEdit(*dialog)->clear();
    QWidget* path = dialog->GetDlgItem(IDC_PATH);
    path->setFocus();

    QTest::keyClick(path, Qt::Key_Enter, Qt::KeypadModifier);

    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].text, "Please enter an integer between 0 and 255.");
    EXPECT_EQ(prompts.boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(prompts.boxes[0].owner, dialog.get());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), AddressEdit(*dialog));
}

TEST_F(LoaderDialogTest, EnterOnAFocusedButtonPressesThatButton) {
    CreateFile(kPageImageFile);
    ShowDialog();
    QWidget* exit = dialog->GetDlgItem(IDCANCEL);
    exit->setFocus();

    QTest::keyClick(exit, Qt::Key_Return);

    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(FileExists(kPageImageFile)) << "Exit ran, not the OK action";
}

TEST_F(LoaderDialogTest, TypingNeverTakesTheAddressPast255) {
    ShowDialog();
    struct Case {
        const char* typed;
        const char* shown;
        int address;
    };
    const Case cases[] = {
        {"255", "255", 255},  {"256", "25", 25}, {"300", "30", 30}, {"1000", "100", 100},
        {"0012", "0012", 12}, {"7x", "7", 7},    {"-5", "5", 5},    {"", "", 0},
    };
    QLineEdit* edit = AddressEdit(*dialog);
    for (const Case& c : cases) {
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.shown) << "typed " << c.typed;
        EXPECT_EQ(dialog->Model().Address(), c.address) << "typed " << c.typed;
    }
}

TEST_F(LoaderDialogTest, PastingANumberPast255IsRefused) {
    ShowDialog();
    QLineEdit* edit = AddressEdit(*dialog);
    edit->setText("12");
    edit->selectAll();
    edit->insert("300");
    EXPECT_EQ(edit->text(), "12");
    EXPECT_EQ(dialog->Model().Address(), 12);
}

TEST_F(LoaderDialogTest, ArrowsStepFromTheShownNumberAndWrapAtBothEnds) {
    ShowDialog();
    QLineEdit* edit = AddressEdit(*dialog);
    UpDownControl* upDown = dialog->m_spinAddress;
    ASSERT_NE(upDown, nullptr);
    const auto arrows = upDown->findChildren<QAbstractButton*>();
    ASSERT_EQ(arrows.size(), 2);
    QAbstractButton* up = arrows[0]->geometry().top() == 0 ? arrows[0] : arrows[1];
    QAbstractButton* down = up == arrows[0] ? arrows[1] : arrows[0];

    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(edit->text(), "255");
    EXPECT_EQ(dialog->Model().Address(), 255);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(edit->text(), "0");
    EXPECT_EQ(dialog->Model().Address(), 0);

    edit->clear();
    QTest::keyClicks(edit, "41");
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(dialog->Model().Address(), 42);
    edit->setText("255");
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "0");
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), "255");
    EXPECT_EQ(dialog->Model().Address(), 255);
}

TEST_F(LoaderDialogTest, WindowMenuEndsWithTheAboutEntryAfterASeparator) {
    ShowDialog();
    const QList<QAction*> actions = dialog->SystemMenu()->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), "&About Zentrik...");

    QString shownTitle;
    AnswerNextModal([&shownTitle](QWidget* modal) { shownTitle = modal->windowTitle(); });
    actions.back()->trigger();
    EXPECT_EQ(shownTitle, "About Zentrik");
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(LoaderDialogTest, HelpKeyShowsTheAboutBox) {
    ShowDialog();
    int shown = 0;
    AnswerNextModal([&shown](QWidget*) { ++shown; });
    QTest::keyClick(dialog->GetDlgItem(IDC_PATH), Qt::Key_F1);
    EXPECT_EQ(shown, 1);
}

TEST(AboutBox, OkEnterAndEscEndIt) {
    struct Case {
        const char* way;
        std::function<void(CAboutDlg&)> end;
        QDialog::DialogCode result;
    };
    const Case cases[] = {
        {"OK",
         [](CAboutDlg& about) { QTest::mouseClick(about.Controls().Item(IDOK), Qt::LeftButton); },
         QDialog::Accepted},
        {"Enter", [](CAboutDlg& about) { QTest::keyClick(&about, Qt::Key_Return); },
         QDialog::Accepted},
        {"Esc", [](CAboutDlg& about) { QTest::keyClick(&about, Qt::Key_Escape); },
         QDialog::Rejected},
    };
    for (const Case& c : cases) {
        CAboutDlg about;
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        c.end(about);
        EXPECT_FALSE(about.isVisible()) << c.way;
        EXPECT_EQ(about.result(), c.result) << c.way;
    }
}

}  // namespace
