// SPDX-License-Identifier: MIT
// Browse without a toolkit: the Open dialog it asks for, the lamps each extension gives and the
// order they are drawn in, Start Upload, and the encryption lamp's toggle.
#include <gtest/gtest.h>

#include "dialog/resource_ids.h"
#include "lamp/lamp_codes.h"
#include "model_test_support.h"
#include "support/lamp_states.h"

namespace {

using Lamp = LampCodes;

class FileSelectionModelTest : public LoaderModelTest {
protected:
    std::string MakeFile(const std::string& name) { return scratch.MakeFile(name); }

    LampStates Lamps() const {
        return {view.lamps.at(IDC_LAMP_HEX).state, view.lamps.at(IDC_LAMP_BIN).state,
                view.lamps.at(IDC_LAMP_ENCRYPT).state};
    }

    bool StartUploadEnabled() const {
        return view.enabled.contains(IDC_START_UPLOAD) && view.enabled.at(IDC_START_UPLOAD);
    }
};

TEST(FileFilter, PairsOfTextAndPatternUpToTheEmptyPair) {
    const std::vector<FileFilter> filters =
        ParseFileFilter("All Files (*.*)|*.*|Hex Files (*.hex)|*.hex|Binary Files(*.bin)|*.bin||");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].text, "All Files (*.*)");
    EXPECT_EQ(filters[0].pattern, "*.*");
    EXPECT_EQ(filters[1].text, "Hex Files (*.hex)");
    EXPECT_EQ(filters[1].pattern, "*.hex");
    EXPECT_EQ(filters[2].text, "Binary Files(*.bin)");
    EXPECT_EQ(filters[2].pattern, "*.bin");

    EXPECT_EQ(ParseFileFilter("A|*.a||B|*.b||").size(), 1u);
    EXPECT_TRUE(ParseFileFilter("").empty());
    EXPECT_TRUE(ParseFileFilter("A|").empty());
}

TEST_F(FileSelectionModelTest, AsksForOneFileWithTheTitleAndTheFileTypes) {
    Browse(std::nullopt);
    ASSERT_EQ(view.openRequests.size(), 1u);
    const OpenFileRequest& request = view.openRequests[0];
    EXPECT_EQ(request.title, "Open File");
    ASSERT_EQ(request.filters.size(), 3u);
    EXPECT_EQ(request.filters[0].text, "All Files (*.*)");
    EXPECT_EQ(request.filters[2].text, "Binary Files(*.bin)");
}

TEST_F(FileSelectionModelTest, ExtensionDecidesTheLamps) {
    struct Case {
        const char* name;
        LampStates lamps;
    };
    const Case cases[] = {
        {"MAIN.HEX", {kLit, kGrey, kGrey}},       {"boot.bin", {kGrey, kLit, kGrey}},
        {"image.enc", {kGrey, kLit, kLit}},       {"fw.old/firmware", {kGrey, kLit, kLit}},
        {"archive.hex.bak", {kGrey, kLit, kLit}}, {"ends.in.dot.", {kGrey, kLit, kLit}},
        {"50%.bin", {kGrey, kLit, kGrey}},
    };
    for (const Case& c : cases) {
        const std::string path = MakeFile(c.name);
        Browse(path);
        EXPECT_EQ(Lamps(), c.lamps) << c.name;
        EXPECT_EQ(model.Path(), path) << c.name;
        EXPECT_EQ(view.GetItemText(IDC_PATH), path) << c.name;
        EXPECT_TRUE(StartUploadEnabled()) << c.name;
    }
}

// Each lamp draws when it is set, so the order is what the user sees.
TEST_F(FileSelectionModelTest, AHexFileLightsTheEncryptionLampForAMomentAndTheRestInOrder) {
    view.lampCalls.clear();
    Browse(MakeFile("MAIN.HEX"));
    const std::vector<LampCall> expected = {
        {IDC_LAMP_ENCRYPT, {Lamp::LampRowYellow, kLit, Lamp::LampSquare}},
        {IDC_LAMP_HEX, {Lamp::LampRowBlue, kLit, Lamp::LampSquare}},
        {IDC_LAMP_BIN, {Lamp::LampRowBlue, kGrey, Lamp::LampSquare}},
        {IDC_LAMP_ENCRYPT, {Lamp::LampRowYellow, kGrey, Lamp::LampSquare}},
    };
    EXPECT_EQ(view.lampCalls, expected);
}

TEST_F(FileSelectionModelTest, HexAfterBinaryTurnsTheBinaryAndEncryptionLampsGrey) {
    Browse(MakeFile("image.enc"));
    ASSERT_EQ(Lamps(), (LampStates{kGrey, kLit, kLit}));
    Browse(MakeFile("MAIN.HEX"));
    EXPECT_EQ(Lamps(), (LampStates{kLit, kGrey, kGrey}));
}

TEST_F(FileSelectionModelTest, CancelledBrowseChangesNothingButStartUploadFollowsThePath) {
    Browse(std::nullopt);
    EXPECT_FALSE(StartUploadEnabled());
    EXPECT_EQ(model.Path(), "");
    EXPECT_EQ(Lamps(), (LampStates{kGrey, kGrey, kGrey}));

    const std::string path = MakeFile("boot.bin");
    Browse(path);
    Browse(std::nullopt);
    EXPECT_TRUE(StartUploadEnabled());
    EXPECT_EQ(model.Path(), path);
    EXPECT_EQ(Lamps(), (LampStates{kGrey, kLit, kGrey}));
}

TEST_F(FileSelectionModelTest, BrowseRewritesTheOtherControlsFromTheirMembers) {
    view.SetItemText(IDC_ADDRESS, "");
    view.TypeAddress("007");
    view.texts[IDC_PATH] = "typed by hand";

    Browse(std::nullopt);
    EXPECT_EQ(view.GetItemText(IDC_PATH), "typed by hand")
        << "a cancelled Browse exchanges nothing";
    Browse(MakeFile("boot.bin"));
    EXPECT_EQ(view.GetItemText(IDC_ADDRESS), "7");
    EXPECT_EQ(view.GetItemText(IDC_PATH), model.Path());
}

TEST_F(FileSelectionModelTest, EncryptionLampClickTogglesTheFlag) {
    model.OnEncryptionLampClick();
    EXPECT_EQ(view.lamps.at(IDC_LAMP_ENCRYPT),
              (LampLook{Lamp::LampRowYellow, kLit, Lamp::LampSquare}));
    model.OnEncryptionLampClick();
    EXPECT_EQ(view.lamps.at(IDC_LAMP_ENCRYPT),
              (LampLook{Lamp::LampRowYellow, kGrey, Lamp::LampSquare}));
}

}  // namespace
