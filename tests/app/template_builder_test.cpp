// SPDX-License-Identifier: MIT
// Templates 100 and 102 as widgets: places in dialog units, kinds, states, tab order and the
// combo boxes' initial items.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <vector>

#include "app/icon_resources.h"
#include "app/template_builder.h"
#include "app/up_down_control.h"
#include "dialog/resource_ids.h"
#include "dialog/resources.h"

namespace {

int IdOf(const QWidget* widget) {
    return widget->property("controlId").toInt();
}

bool StandInFontPresent() {
    return QFontInfo(DialogFontFor({"MS Sans Serif", 8})).family() == "DejaVu Sans";
}

class TemplateBuilderTest : public ::testing::Test {
protected:
    QDialog dialog;
    DialogControls controls = BuildDialog(kLoaderDialogTemplate, dialog);
};

// The dialog manager's rule on DejaVu Sans 8 pt: 7 px a letter on average, 13 px a line, and
// a dialog unit in pixels rounds halves up (74 * 7 / 4 = 129.5 -> 130).
TEST_F(TemplateBuilderTest, PlacesControlsInDialogUnitsOfTheStandInFont) {
    if (!StandInFontPresent()) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    EXPECT_EQ(controls.Units().averageWidth, 7);
    EXPECT_EQ(controls.Units().height, 13);
    EXPECT_EQ(dialog.size(), QSize(560, 193));
    struct Case {
        int id;
        QRect pixels;
    };
    const Case cases[] = {
        {IDCANCEL, {460, 159, 88, 23}},      {IDC_PROGRESS, {12, 107, 397, 23}},
        {IDC_PATH, {130, 31, 319, 20}},      {IDC_VERSION, {135, 156, 145, 23}},
        {IDC_INFO_DUMP, {389, 146, 58, 36}}, {IDC_LABEL_ADDRESS, {443, 65, 49, 13}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controls.Item(c.id)->geometry(), c.pixels) << "control " << c.id;
    }
}

TEST_F(TemplateBuilderTest, EveryControlSitsWhereTheTemplatePutsIt) {
    const DialogBaseUnits& units = controls.Units();
    for (const ControlTemplate& control : kLoaderDialogTemplate.controls) {
        if (control.id == kUnnamedControl || control.kind == ControlKind::UpDown ||
            control.id == IDC_ADDRESS) {
            continue;
        }
        const QRect expected = units.ToPixels(control.rect);
        const QRect placed = controls.Item(control.id)->geometry();
        EXPECT_EQ(placed.topLeft(), expected.topLeft()) << "control " << control.id;
        EXPECT_EQ(placed.width(), expected.width()) << "control " << control.id;
        if (control.kind != ControlKind::DropDownList) {
            EXPECT_EQ(placed.height(), expected.height()) << "control " << control.id;
        }
    }
}

TEST_F(TemplateBuilderTest, ClosedDropDownListsAreNoTallerThanTheirOpenList) {
    for (int id : {IDC_COMBO_PORT, IDC_COMBO_BAUD}) {
        const int height = controls.Item(id)->height();
        EXPECT_GT(height, 0);
        EXPECT_LT(height, controls.Units().ToPixelsY(55)) << id;
    }
}

TEST_F(TemplateBuilderTest, UpDownSitsAtItsBuddysRightEdgeAndTheBuddyMakesRoom) {
    auto* upDown = controls.ItemAs<UpDownControl>(IDC_SPIN_ADDRESS);
    auto* edit = controls.ItemAs<QLineEdit>(IDC_ADDRESS);
    ASSERT_NE(upDown, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(upDown->Buddy(), edit);
    const QRect editTemplate = controls.Units().ToPixels({282, 39, 27, 12});
    EXPECT_EQ(upDown->geometry().right(), editTemplate.right());
    EXPECT_EQ(upDown->geometry().top(), editTemplate.top());
    EXPECT_EQ(upDown->height(), editTemplate.height());
    EXPECT_EQ(upDown->width(), controls.Units().ToPixelsX(11));
    EXPECT_EQ(edit->geometry().left(), editTemplate.left());
    EXPECT_EQ(edit->geometry().right() + 1, upDown->geometry().left());
}

TEST_F(TemplateBuilderTest, HiddenAndDisabledAsTheTemplateLists) {
    const std::vector<int> hidden = {IDC_COMBO_BAUD, IDC_LAMP_ENCRYPT, IDC_LABEL_ENCRYPT,
                                     IDC_INFO_DUMP};
    const std::vector<int> disabled = {IDC_START_UPLOAD, IDC_LABEL_ENCRYPT};
    for (const ControlTemplate& control : kLoaderDialogTemplate.controls) {
        if (control.id == kUnnamedControl) {
            continue;
        }
        const QWidget* widget = controls.Item(control.id);
        EXPECT_EQ(widget->isHidden(), std::ranges::count(hidden, control.id) == 1) << control.id;
        EXPECT_EQ(widget->isEnabled(), std::ranges::count(disabled, control.id) == 0) << control.id;
    }
}

TEST_F(TemplateBuilderTest, TabOrderIsTemplateOrder) {
    std::vector<int> order;
    QWidget* widget = controls.FirstTabStop();
    ASSERT_NE(widget, nullptr);
    do {
        if (widget->focusPolicy() & Qt::TabFocus) {
            order.push_back(IdOf(widget));
        }
        widget = widget->nextInFocusChain();
    } while (widget != controls.FirstTabStop() && widget != &dialog);
    const std::vector<int> expected = {IDCANCEL,      IDC_COMBO_PORT, IDC_START_UPLOAD,
                                       IDC_PATH,      IDC_BROWSE,     IDC_CHECK_TARGET,
                                       IDC_INFO_DUMP, IDC_COMBO_BAUD, IDC_ADDRESS};
    EXPECT_EQ(order, expected);
}

TEST_F(TemplateBuilderTest, KindsAndTheirLooks) {
    for (int id : {IDCANCEL, IDC_START_UPLOAD, IDC_BROWSE, IDC_CHECK_TARGET, IDC_INFO_DUMP}) {
        auto* button = controls.ItemAs<QPushButton>(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->autoDefault()) << id;
        EXPECT_FALSE(button->isDefault()) << id;
    }
    EXPECT_EQ(controls.ItemAs<QPushButton>(IDC_INFO_DUMP)->text(), "EF-Info\nDump");
    auto* progress = controls.ItemAs<QProgressBar>(IDC_PROGRESS);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    for (int id : {IDC_VERSION, IDC_DEVICE}) {
        auto* label = controls.ItemAs<QLabel>(id);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->frameShadow(), QFrame::Sunken) << id;
        EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter) << id;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << id;
    }
    EXPECT_EQ(controls.ItemAs<QLabel>(IDC_PERCENT)->alignment(), Qt::AlignCenter);
    EXPECT_EQ(controls.ItemAs<QLineEdit>(IDC_ADDRESS)->alignment(), Qt::AlignCenter);
    EXPECT_EQ(dialog.findChildren<QGroupBox*>().size(), 3);
}

TEST_F(TemplateBuilderTest, CombosGetTheInitialisationItemsAndNoSelection) {
    auto* port = controls.ItemAs<QComboBox>(IDC_COMBO_PORT);
    auto* baud = controls.ItemAs<QComboBox>(IDC_COMBO_BAUD);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(baud, nullptr);
    const QStringList portItems = {"Com 1", "Com 2", "Com 3", "Com 4"};
    const QStringList baudItems = {"9600", "19200", "38400", "115200"};
    QStringList shown;
    for (int i = 0; i < port->count(); ++i) {
        shown << port->itemText(i);
    }
    EXPECT_EQ(shown, portItems);
    shown.clear();
    for (int i = 0; i < baud->count(); ++i) {
        shown << baud->itemText(i);
    }
    EXPECT_EQ(shown, baudItems) << "not sorted: 115200 stays last";
    EXPECT_EQ(port->currentIndex(), -1);
    EXPECT_EQ(baud->currentIndex(), -1);
}

TEST(TemplateBuilder, SortedListFilesItemsInPlaceWithoutRegardToCase) {
    static constexpr std::string_view items[] = {"Com 3", "com 1", "COM 4", "Com 2"};
    static constexpr ControlTemplate entries[] = {
        {7, ControlKind::DropDownList, "", {0, 0, 40, 40}, kSorted},
        {8, ControlKind::DropDownList, "", {0, 0, 40, 40}, kNoStyle},
    };
    static constexpr ComboInitData init[] = {{7, items}, {8, items}};
    const DialogTemplate sample{.id = 1,
                                .caption = "sample",
                                .font = {"MS Sans Serif", 8},
                                .width = 50,
                                .height = 50,
                                .controls = entries,
                                .comboInit = init};
    QDialog dialog;
    const DialogControls controls = BuildDialog(sample, dialog);
    auto texts = [&controls](int id) {
        QStringList list;
        auto* combo = controls.ItemAs<QComboBox>(id);
        for (int i = 0; i < combo->count(); ++i) {
            list << combo->itemText(i);
        }
        return list;
    };
    EXPECT_EQ(texts(7), QStringList({"com 1", "Com 2", "Com 3", "COM 4"}));
    EXPECT_EQ(texts(8), QStringList({"Com 3", "com 1", "COM 4", "Com 2"}));
}

// A tidy dialog: no text is cut off by its control.
TEST(TemplateBuilder, EveryTextFitsItsControl) {
    for (const DialogTemplate* dialogTemplate : {&kLoaderDialogTemplate, &kAboutBoxTemplate}) {
        QDialog dialog;
        const DialogControls controls = BuildDialog(*dialogTemplate, dialog);
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            EXPECT_LE(label->sizeHint().width(), label->width())
                << dialogTemplate->id << ": " << label->text().toStdString();
        }
    }
}

TEST(TemplateBuilder, AboutBoxHasTheIconTextsAndADefaultOk) {
    QDialog dialog;
    const DialogControls controls = BuildDialog(kAboutBoxTemplate, dialog);
    EXPECT_EQ(dialog.windowTitle(), "About Zentrik");
    auto* ok = controls.ItemAs<QPushButton>(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    QStringList texts;
    QLabel* icon = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->pixmap().isNull()) {
            texts << label->text();
        } else {
            icon = label;
        }
    }
    EXPECT_TRUE(texts.contains("Zentrik version 6.13 - [0x4F]"));
    EXPECT_TRUE(texts.contains("Designed for: ATmega8/16/32 family"));
    EXPECT_EQ(texts.size(), 4);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(icon->pos(), QPoint(controls.Units().ToPixelsX(11), controls.Units().ToPixelsY(12)));
}

TEST(Resources, IconIsA32By32ChipOfAtMost16Colours) {
    const QImage image = LoadIcon(IDR_MAINFRAME).pixmap(32, 32).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_LE(colours.size(), 16);
    EXPECT_GT(colours.size(), 2);
    EXPECT_TRUE(LoadIcon(IDR_MAINFRAME + 1).isNull());
}

TEST(Resources, StringsAndTemplatesByNumber) {
    EXPECT_EQ(LoadResourceString(IDS_ABOUTBOX), "&About Zentrik...");
    EXPECT_EQ(LoadResourceString(IDS_ABOUTBOX + 1), "");
    EXPECT_EQ(kAboutBoxTemplate.id, IDD_ABOUTBOX);
    EXPECT_EQ(kLoaderDialogTemplate.id, IDD_LOADER_DIALOG);
    EXPECT_EQ(kDebugInfoTemplate.id, IDD_DEBUG_INFO);
}

}  // namespace
