// SPDX-License-Identifier: MIT
// The operations as the model wires them, against the virtual target: where the port, the
// wake-up and the image type come from, what the link's hooks do, and what a box sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dialog/resource_ids.h"
#include "lamp/lamp_codes.h"
#include "model_test_support.h"
#include "support/file_contents.h"
#include "support/flash_compare.h"
#include "support/paths.h"
#include "support/recorded_lines.h"
#include "support/virtual_target.h"

namespace {

using Lamp = LampCodes;

using OperationsModelTest = LoaderModelTest;

std::string TextShown(const RecordedBox& box, int id) {
    const auto found = box.textsShown.find(id);
    return found == box.textsShown.end() ? "" : found->second;
}

TEST_F(OperationsModelTest, CheckTargetShowsTheLabelsBeforeItsBoxAndFlashesTheLineLamps) {
    VirtualTarget target({"--device", "0x62", "--loader-version", "102", "--address", "12"});
    MapPort(3, target.Device());
    view.SetCurSel(IDC_COMBO_PORT, 2);
    view.SetItemText(IDC_ADDRESS, "12");
    model.OnEncryptionLampClick();

    model.CheckTarget();

    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, "Target check OK!");
    EXPECT_EQ(view.boxes[0].owner, BoxOwner::Dialog);
    EXPECT_EQ(TextShown(view.boxes[0], IDC_DEVICE), "Device: mega8");
    EXPECT_EQ(TextShown(view.boxes[0], IDC_VERSION), "Bootloader version: 1.02");
    const auto flashed = [this](int id) -> size_t {
        return static_cast<size_t>(
            std::ranges::count(view.flashes, std::pair{id, kActivityFlashMs}));
    };
    EXPECT_GE(flashed(IDC_LAMP_TX), 1);
    EXPECT_GE(flashed(IDC_LAMP_RX), 1);
    EXPECT_EQ(view.flashes.size(), flashed(IDC_LAMP_TX) + flashed(IDC_LAMP_RX));
    EXPECT_FALSE(model.Port().IsOpen());

    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const auto log = target.LogLines();
    EXPECT_TRUE(HasLine(log, "wake address 12 9600"));
    EXPECT_TRUE(HasLine(log, "identify flag=1"));
}

// The image type Browse chose (and the HEX lamp shows), not the name the path holds when the
// upload starts, decides the conversion: the saving exchange may rewrite the path.
TEST_F(OperationsModelTest, UploadConvertsExactlyWhenBrowseChoseAHexImage) {
    const std::filesystem::path examples =
        std::filesystem::path(test_paths::SourceDir()) / "res/examples";
    const std::string hexFile = (examples / "blink_atmega8.hex").string();
    for (const bool hexLamp : {true, false}) {
        VirtualTarget target({"--device", "0x62"});
        MapPort(1, target.Device());
        std::filesystem::remove(kPageImageFile);
        Browse(hexLamp ? hexFile : scratch.MakeFile("image.bin"));
        ASSERT_EQ(view.lamps.at(IDC_LAMP_HEX).state, hexLamp ? Lamp::LampLit : Lamp::LampGrey);
        view.texts[IDC_PATH] = hexFile;
        ASSERT_TRUE(model.UpdateData(true));
        view.boxes.clear();
        view.progress.clear();

        model.OnStartUpload();

        ASSERT_EQ(view.boxes.size(), 1u);
        EXPECT_TRUE(view.boxes[0].text.starts_with("File upload OK!\n")) << view.boxes[0].text;
        EXPECT_EQ(TextShown(view.boxes[0], IDC_PERCENT), "100 %");
        EXPECT_EQ(view.progress[IDC_PROGRESS].front(), 0u);
        EXPECT_EQ(view.progress[IDC_PROGRESS].back(), 0u) << "reset after the box";
        EXPECT_EQ(view.GetItemText(IDC_PERCENT), "");
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const std::vector<uint8_t> sent =
            ReadBytes(hexLamp ? examples / "blink_atmega8.bin" : examples / "blink_atmega8.hex");
        const std::vector<uint8_t> flash = target.Flash();
        ASSERT_GE(flash.size(), sent.size());
        EXPECT_TRUE(FlashStartsWith(flash, sent, 64)) << hexLamp;
        EXPECT_EQ(std::filesystem::exists(kPageImageFile), hexLamp);
    }
}

TEST_F(OperationsModelTest, InfoDumpRunsTheDownloadDialogOnTheChosenPortWithTheMainPortClosed) {
    VirtualTarget target;
    MapPort(2, target.Device());
    view.SetCurSel(IDC_COMBO_PORT, 1);

    model.OnInfoDump();

    EXPECT_EQ(view.debugDialogPorts, (std::vector<std::string>{"com2"}));
    EXPECT_TRUE(view.boxes.empty()) << "the jump was acknowledged";
    EXPECT_FALSE(model.Port().IsOpen());
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
}

}  // namespace
