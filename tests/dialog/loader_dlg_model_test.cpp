// SPDX-License-Identifier: MIT
// The main dialog's rules without a toolkit: the state after start, the data exchange both
// ways, the address entry, the system menu and the About box, the title, and how it ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialog/address_text.h"
#include "dialog/resource_ids.h"
#include "lamp/lamp_codes.h"
#include "model_test_support.h"
#include "support/file_contents.h"
#include "support/pty_pair.h"

namespace {

using Lamp = LampCodes;

TEST_F(LoaderModelTest, StartsBlankWithAddressZeroAndTheLampTable) {
    for (int id : {IDC_PATH, IDC_VERSION, IDC_DEVICE, IDC_PERCENT}) {
        EXPECT_EQ(view.GetItemText(id), "") << "control " << id;
    }
    EXPECT_EQ(view.GetItemText(IDC_ADDRESS), "0");
    EXPECT_EQ(model.Address(), 0);
    EXPECT_EQ(view.GetLBText(IDC_COMBO_PORT, view.GetCurSel(IDC_COMBO_PORT)), scratch.ComEntry(1));
    EXPECT_EQ(view.GetLBText(IDC_COMBO_BAUD, view.GetCurSel(IDC_COMBO_BAUD)), "9600");
    EXPECT_EQ(view.upDownPos, 0);
    EXPECT_EQ(view.upDownRange, (std::pair{0, 255}));
    EXPECT_EQ(view.icon, IDR_MAINFRAME);
    // In this order; the Rx lamp keeps the lamp defaults.
    const std::vector<LampCall> lampTable = {
        {IDC_LAMP_TX, {Lamp::LampRowGreen, Lamp::LampDark, Lamp::LampRound}},
        {IDC_LAMP_ENCRYPT, {Lamp::LampRowYellow, Lamp::LampGrey, Lamp::LampSquare}},
        {IDC_LAMP_HEX, {Lamp::LampRowBlue, Lamp::LampGrey, Lamp::LampSquare}},
        {IDC_LAMP_BIN, {Lamp::LampRowBlue, Lamp::LampGrey, Lamp::LampSquare}},
    };
    EXPECT_EQ(view.lampCalls, lampTable);
    EXPECT_FALSE(view.enabled.contains(IDC_START_UPLOAD)) << "the template disables it";
    EXPECT_TRUE(view.boxes.empty());
}

TEST_F(LoaderModelTest, SystemMenuEndsWithASeparatorAndTheAboutEntry) {
    EXPECT_EQ(view.systemMenu,
              (std::vector<MenuItem>{{true, 0, ""}, {false, IDM_ABOUTBOX, "&About Zentrik..."}}));

    FakeLoaderView menuless;
    menuless.hasSystemMenu = false;
    CLoaderDlg other(menuless);
    other.OnInitDialog();
    EXPECT_TRUE(menuless.systemMenu.empty());
}

TEST_F(LoaderModelTest, SystemCommandsOfTheAboutGroupAndHelpShowTheAboutBox) {
    struct Case {
        unsigned command;
        bool about;
    };
    const Case cases[] = {
        {IDM_ABOUTBOX, true}, {IDM_ABOUTBOX + 15, true}, {IDM_ABOUTBOX + 16, false},
        {0, false},           {0xF060, false},  // the platform's Close
    };
    for (const Case& c : cases) {
        const int before = view.aboutBoxes;
        EXPECT_EQ(model.OnSysCommand(c.command), c.about) << c.command;
        EXPECT_EQ(view.aboutBoxes - before, c.about ? 1 : 0) << c.command;
    }
    model.OnHelp();
    EXPECT_EQ(view.aboutBoxes, 3);
}

TEST_F(LoaderModelTest, EveryPaintSetsTheTitle) {
    view.title = "Plovane";
    model.OnPaint();
    EXPECT_EQ(view.title, "Zentrik");
}

TEST_F(LoaderModelTest, LoadingRewritesOnlyTheTextsThatDiffer) {
    view.texts[IDC_DEVICE] = "Device: mega16";
    ASSERT_TRUE(model.UpdateData(true));
    view.texts[IDC_DEVICE] = "";
    view.textWrites.clear();
    model.UpdateData(false);
    EXPECT_EQ(view.textWrites, (std::map<int, int>{{IDC_DEVICE, 1}}));
    EXPECT_EQ(view.GetItemText(IDC_DEVICE), "Device: mega16");
}

TEST_F(LoaderModelTest, EveryChangeOfTheAddressEditSetsTheAddressAndNoneGoesPast255) {
    struct Case {
        const char* typed;  // one change a character, after clearing the edit
        const char* shown;
        int address;
    };
    const Case cases[] = {
        {"255", "255", 255},  {"256", "25", 25}, {"300", "30", 30}, {"1000", "100", 100},
        {"0012", "0012", 12}, {"7x", "7", 7},    {"", "", 0},
    };
    for (const Case& c : cases) {
        view.SetItemText(IDC_ADDRESS, "");
        view.TypeAddress(c.typed);
        EXPECT_EQ(view.GetItemText(IDC_ADDRESS), c.shown) << "typed " << c.typed;
        EXPECT_EQ(model.Address(), c.address) << "typed " << c.typed;
    }

    // A paste replaces the whole text at once.
    view.SetItemText(IDC_ADDRESS, "12");
    view.SetItemText(IDC_ADDRESS, "300");
    EXPECT_EQ(view.GetItemText(IDC_ADDRESS), "12");
    EXPECT_EQ(model.Address(), 12);
}

TEST(AddressText, TheOkActionTakesOnlyADecimalNumberUpTo255) {
    struct Case {
        const char* text;
        std::optional<uint8_t> address;
    };
    const Case cases[] = {
        {"0", 0},
        {"12", 12},
        {"255", 255},
        {"0012", 12},
        {"", std::nullopt},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1a", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseAddress(c.text), c.address) << '"' << c.text << '"';
    }
}

TEST_F(LoaderModelTest, OkWithAnAddressEndsTheDialogAndLeavesImageAndPort) {
    WriteText(kPageImageFile, "page image");
    PtyPair line;
    ASSERT_TRUE(model.Port().Open(line.SlavePath()));
    view.SetItemText(IDC_ADDRESS, "12");
    view.texts[IDC_PATH] = "typed by hand";

    model.OnOK();

    EXPECT_EQ(view.endResult, IDOK);
    EXPECT_EQ(model.Address(), 12);
    EXPECT_EQ(model.Path(), "typed by hand") << "the saving direction takes every text";
    EXPECT_TRUE(std::filesystem::exists(kPageImageFile));
    EXPECT_TRUE(model.Port().IsOpen());
    EXPECT_TRUE(view.boxes.empty());
    model.Port().Close();
}

TEST_F(LoaderModelTest, OkWithAnEmptyAddressComplainsAndStays) {
    view.SetItemText(IDC_ADDRESS, "");

    model.OnOK();

    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, "Please enter an integer between 0 and 255.");
    EXPECT_EQ(view.boxes[0].caption, "Zentrik");
    EXPECT_EQ(view.boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(view.boxes[0].owner, BoxOwner::Dialog);
    EXPECT_EQ(view.focus, IDC_ADDRESS);
    EXPECT_FALSE(view.endResult.has_value());
}

TEST_F(LoaderModelTest, ExitDeletesThePageImageSilentlyClosesThePortAndEnds) {
    for (bool imageExists : {true, false}) {
        if (imageExists) {
            WriteText(kPageImageFile, "page image");
        }
        PtyPair line;
        ASSERT_TRUE(model.Port().Open(line.SlavePath()));
        view.endResult.reset();

        model.OnCancel();

        EXPECT_EQ(view.endResult, IDCANCEL);
        EXPECT_FALSE(std::filesystem::exists(kPageImageFile));
        EXPECT_FALSE(model.Port().IsOpen());
        EXPECT_TRUE(view.boxes.empty());
    }
}

}  // namespace
