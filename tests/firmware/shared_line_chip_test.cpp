// SPDX-License-Identifier: MIT
// Several simulated chips on one line, as boards share a bus: what the host sends reaches every
// chip. A board's session is its own: a board stranded in its bootloader is named before
// anything is woken, and a board woken in the middle of another's upload writes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "chip_cases.h"
#include "firmware_images.h"
#include "simulated_target.h"
#include "support/flash_compare.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/shared_line.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kApplicationStartLimit = 5s;
constexpr uint8_t kWakeEscape = 0x1B;

// The flash of a chip that runs the example application.
Bytes FlashWithExample(const ChipCase& chip) {
    return ExpectedFlash(chip, firmware_paths::Example(chip, 9600));
}

bool WroteFlash(const std::vector<std::string>& log) {
    for (const std::string& line : log) {
        if (line.starts_with("flash erase") || line.starts_with("flash write")) {
            return true;
        }
    }
    return false;
}

// A board at address 3 that runs the example application, and at address 7 one left in its
// bootloader (no application: as an upload cut short leaves it). `upload -a ADDRESS`.
struct StrandedCase {
    const char* name;
    const char* addressedChip;
    const char* strandedChip;
    const char* address;
    int exitCode;
    const char* says;
};

TEST(SharedLineOfChips, ABoardStrandedInItsBootloaderIsNamedOrTakesItsOwnUpload) {
    const StrandedCase cases[] = {
        {"mega8 at 9600, another board addressed", "atmega8", "atmega8", "3", 1,
         "@7 (mega8, bootloader 2.01) is already in its bootloader on this line and would take "
         "what is meant for @3"},
        {"mega32, another board addressed", "atmega32", "atmega32", "3", 1,
         "@7 (mega32, bootloader 2.01) is already in its bootloader on this line and would take "
         "what is meant for @3"},
        {"two chip kinds, a mega32 stranded", "atmega8", "atmega32", "3", 1,
         "@7 (mega32, bootloader 2.01) is already in its bootloader"},
        {"two chip kinds, a mega8 stranded", "atmega32", "atmega8", "3", 1,
         "@7 (mega8, bootloader 2.01) is already in its bootloader"},
        {"two 8 KiB chip kinds, a mega8535 stranded", "atmega8", "atmega8535", "3", 1,
         "@7 (mega8535, bootloader 2.01) is already in its bootloader"},
        {"mega32 at 921600, the board addressed", "atmega8", "atmega32", "7", 0, "File upload OK!"},
        {"mega8535 at 9600, the board addressed", "atmega8", "atmega8535", "7", 0,
         "File upload OK!"},
    };
    for (const StrandedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChipCase& addressedChip = Chip(c.addressedChip);
        const ChipCase& strandedChip = Chip(c.strandedChip);
        SimulatedTarget addressed(addressedChip,
                                  TargetSetup()
                                      .WithApp(firmware_paths::Example(addressedChip, 9600))
                                      .WithEeprom(EepromWithAddress(addressedChip, 3)));
        SimulatedTarget stranded(strandedChip,
                                 TargetSetup().WithEeprom(EepromWithAddress(strandedChip, 7)));
        ASSERT_TRUE(
            addressed.WaitForLogLine(GreetingLine(addressedChip, 9600, 3), kApplicationStartLimit));
        SharedLine line({addressed.Device(), stranded.Device()});
        ASSERT_FALSE(line.Device().empty());

        const ChipCase& imageChip = c.exitCode == 0 ? strandedChip : addressedChip;
        ScratchDir work;
        const ProcessResult run =
            CliIn(work.Path(), {"upload", firmware_paths::Example(imageChip, 9600), "-P",
                                line.Device(), "-a", c.address});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;

        EXPECT_EQ(addressed.Stop(), 0) << addressed.Stderr();
        EXPECT_EQ(stranded.Stop(), 0) << stranded.Stderr();
        EXPECT_FALSE(HasLine(addressed.LogLines(), "uart off")) << "woken";
        EXPECT_TRUE(FlashEquals(addressed.Flash(), FlashWithExample(addressedChip),
                                addressedChip.pageBytes));
        EXPECT_EQ(WroteFlash(stranded.LogLines()), c.exitCode == 0)
            << "written only when it was the board addressed";
        if (c.exitCode == 0) {
            EXPECT_TRUE(FlashEquals(stranded.Flash(), FlashWithExample(strandedChip),
                                    strandedChip.pageBytes));
        }
    }
}

// Board 7 runs its application at 9600, as the frames to board 3 go: one page of board 3's
// image (the example application and data behind it) holds board 7's wake-up and, right
// behind it, an identify. Board 7 wakes in the middle
// of the upload and takes that identify, but a plain session takes none of our pages, and the
// first of them makes it keep quiet (also one sized for another chip's pages): it writes
// nothing, its application stays whole, and board 3's upload ends verified.
struct WokenCase {
    const char* chip3;
    const char* chip7;
};

void PrintTo(const WokenCase& pair, std::ostream* out) {
    *out << pair.chip3 << " and " << pair.chip7;
}

std::string PairName(const testing::TestParamInfo<WokenCase>& pair) {
    return std::string(pair.param.chip3) + "_" + pair.param.chip7;
}

class WokenMidUpload : public testing::TestWithParam<WokenCase> {};

TEST_P(WokenMidUpload, ABoardWokenInTheMiddleOfAnotherBoardsUploadWritesNothing) {
    const ChipCase& chip = Chip(GetParam().chip3);
    const ChipCase& chip7 = Chip(GetParam().chip7);
    constexpr size_t kPages = 25;
    constexpr size_t kCraftedPage = 16;
    SimulatedTarget target3(chip, TargetSetup()
                                      .WithApp(firmware_paths::Example(chip, 9600))
                                      .WithEeprom(EepromWithAddress(chip, 3)));
    SimulatedTarget target7(chip7, TargetSetup()
                                       .WithApp(firmware_paths::Example(chip7, 9600))
                                       .WithEeprom(EepromWithAddress(chip7, 7)));
    ASSERT_TRUE(target3.WaitForLogLine(GreetingLine(chip, 9600, 3), kApplicationStartLimit));
    ASSERT_TRUE(target7.WaitForLogLine(GreetingLine(chip7, 9600, 7), kApplicationStartLimit));

    // The example application, so that board 3 runs after its 'J', and data behind it.
    auto example = std::make_unique<FlashImage>();
    PlaceHex(*example, firmware_paths::Example(chip, 9600));
    Bytes image(example->Bytes(), example->Bytes() + example->ImageLength(chip.pageBytes));
    ASSERT_LT(image.size(), kCraftedPage * chip.pageBytes);
    for (size_t i = image.size(); i < kPages * chip.pageBytes; ++i) {
        image.push_back(static_cast<uint8_t>(i * 7 % 251 == kWakeEscape ? 0 : i * 7 % 251));
    }
    Bytes crafted = {kWakeEscape, 'u', '0', '0', '7'};
    // A few bytes of nothing between them give the bootloader the time to start that a host's
    // pause after its wake-up gives it: without its protection it would take the identify.
    crafted.insert(crafted.end(), 8, 0x00);
    crafted.insert(crafted.end(), {0x01, 'I', 0x01, 0x00, 'J'});
    std::copy(crafted.begin(), crafted.end(),
              image.begin() + static_cast<std::ptrdiff_t>(kCraftedPage * chip.pageBytes + 20));
    ScratchDir work;
    const std::string path = work.Write("crafted.bin", image);

    SharedLine line({target3.Device(), target7.Device()});
    ASSERT_FALSE(line.Device().empty());
    const ProcessResult run = CliIn(
        work.Path(), {"upload", path, "-P", line.Device(), "-a", "3", "--frame-baud", "9600"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("File upload OK!"), std::string::npos) << run.out << run.err;

    EXPECT_EQ(target3.Stop(), 0) << target3.Stderr();
    EXPECT_EQ(target7.Stop(), 0) << target7.Stderr();
    const Bytes flash3 = target3.Flash();
    EXPECT_EQ(Bytes(flash3.begin(), flash3.begin() + static_cast<std::ptrdiff_t>(image.size())),
              image);
    EXPECT_TRUE(HasLine(target7.LogLines(), "uart off")) << "board 7 never woke: no test";
    EXPECT_FALSE(WroteFlash(target7.LogLines()));
    EXPECT_EQ(target7.Flash(), FlashWithExample(chip7));
}

// The 2 KiB and the 1 KiB builds, and two chip kinds: the same page size, and pages of 64
// bytes beside pages of 128.
INSTANTIATE_TEST_SUITE_P(ChipPairs, WokenMidUpload,
                         testing::Values(WokenCase{"atmega32", "atmega32"},
                                         WokenCase{"atmega8", "atmega8"},
                                         WokenCase{"atmega8", "atmega8535"},
                                         WokenCase{"atmega8", "atmega32"},
                                         WokenCase{"atmega32", "atmega8"}),
                         PairName);

}  // namespace
