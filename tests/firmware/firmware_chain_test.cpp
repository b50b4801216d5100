// SPDX-License-Identifier: MIT
// The whole chain against the real firmware on the simulated chip, for each of the five
// chips: zentrik-cli uploads the example application through the bootloader, the application
// runs and takes the wake-up, the dump returns the bootloader's block.
#include <gtest/gtest.h>

#include <chrono>

#include "chip_cases.h"
#include "firmware_images.h"
#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "simulated_target.h"
#include "support/file_contents.h"
#include "support/flash_compare.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

// Far beyond what a start takes; a chip that never greets fails here, not by a hang.
constexpr auto kApplicationStartLimit = 5s;

size_t PagesOf(const std::string& hexPath, unsigned pageBytes) {
    auto image = std::make_unique<FlashImage>();
    PlaceHex(*image, hexPath);
    return image->ImageLength(pageBytes) / pageBytes;
}

// The debug block's header, as the bootloader documents it, after a wake-up with no 'I'.
Bytes ExpectedDebugHeader(const ChipCase& chip) {
    constexpr uint8_t kPowerOnReset = 0x01;
    constexpr uint8_t kEnteredByWakeUp = 1;
    const unsigned eeprom = chip.eepromBytes;
    return {16,
            chip.deviceCode,
            kBootloaderVersion & 0xFF,
            kBootloaderVersion >> 8,
            static_cast<uint8_t>(chip.pageBytes),
            static_cast<uint8_t>(chip.bootStart & 0xFF),
            static_cast<uint8_t>(chip.bootStart >> 8),
            static_cast<uint8_t>(eeprom & 0xFF),
            static_cast<uint8_t>(eeprom >> 8),
            kPowerOnReset,
            kEnteredByWakeUp,
            chip.lowFuse,
            chip.highFuse,
            0xFF,  // lock bits: none programmed
            0,     // next page
            0};    // not encrypted
}

class FirmwareChain : public testing::TestWithParam<ChipCase> {};

TEST_P(FirmwareChain, UploadedApplicationRunsWakesAndReadsBackByteForByte) {
    const ChipCase& chip = GetParam();
    const Bytes eepromStart = {'Z', 'k', 0x00, 0x01, 0x02, 0xFE};
    SimulatedTarget target(chip, TargetSetup().WithEeprom(eepromStart));
    ScratchDir work;
    const std::string application = firmware_paths::Example(chip, 9600);

    const ProcessResult upload = CliIn(work.Path(), {"upload", application, "-P", target.Device()});
    EXPECT_EQ(upload.exitCode, 0) << upload.err;
    EXPECT_NE(upload.out.find(std::string(chip.deviceText) + "\n"), std::string::npos)
        << upload.out;
    EXPECT_NE(upload.out.find("File upload OK!"), std::string::npos) << upload.out;
    EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit))
        << "the application did not start after the upload";

    const ProcessResult check = CliIn(work.Path(), {"check", "-P", target.Device()});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out,
              std::string(chip.deviceText) + "\nBootloader version: 2.01\nTarget check OK!\n");
    // The jump starts the application again; its greeting must not run into the dump.
    EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit, 2))
        << "the application did not start after the check";

    const ProcessResult dump =
        CliIn(work.Path(), {"dump", "-P", target.Device(), "-o", work.Path("block.bin")});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    const Bytes block = ReadBytes(work.Path("block.bin"));
    Bytes expectedBlock = ExpectedDebugHeader(chip);
    Bytes eeprom(chip.eepromBytes, 0xFF);
    std::copy(eepromStart.begin(), eepromStart.end(), eeprom.begin());
    expectedBlock.insert(expectedBlock.end(), eeprom.begin(), eeprom.end());
    EXPECT_EQ(block, expectedBlock);

    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(FlashEquals(target.Flash(), ExpectedFlash(chip, application), chip.pageBytes));
    const std::vector<std::string> log = target.LogLines();
    const size_t pages = PagesOf(application, chip.pageBytes);
    for (size_t page = 0; page < pages; ++page) {
        EXPECT_EQ(CountLines(log, "flash write page " + std::to_string(page)), 1u)
            << "page " << page;
    }
    EXPECT_EQ(CountLines(log, "flash write page " + std::to_string(pages)), 0u);
}

// The bootloader's tag says where its section starts: one byte more than the application
// section is refused before any page is erased, and the old application runs on.
TEST_P(FirmwareChain, AnImageThatWouldReachTheBootloaderIsRefusedBeforeTheFirstPage) {
    const ChipCase& chip = GetParam();
    const std::string application = firmware_paths::Example(chip, 9600);
    SimulatedTarget target(chip, TargetSetup().WithApp(application));
    ScratchDir work;
    const std::string big = work.Write("big.bin", Bytes(chip.bootStart + 1u, 0x5A));

    const ProcessResult upload = CliIn(work.Path(), {"upload", big, "-q", "-P", target.Device()});
    EXPECT_EQ(upload.exitCode, 1) << upload.err;
    EXPECT_NE(
        upload.err.find(" is " + std::to_string(chip.bootStart + 1u) + " bytes; the " +
                        std::string(chip.deviceText).substr(8) + "'s application section holds " +
                        std::to_string(chip.bootStart) + " bytes"),
        std::string::npos)
        << upload.err;
    EXPECT_EQ(upload.err.find("Jump not acknowledged!"), std::string::npos) << upload.err;
    EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit))
        << "the application was not started again";
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(FlashEquals(target.Flash(), ExpectedFlash(chip, application), chip.pageBytes));
    for (const std::string& line : target.LogLines()) {
        EXPECT_EQ(line.find("flash "), std::string::npos) << line;
    }
}

// Each wake-up the host can send, at the slowest and the fastest rate it offers, against the
// example application built for that rate with its address in EEPROM; also one that runs its
// UART with U2X, which the bootloader must not inherit.
TEST_P(FirmwareChain, ApplicationTakesPlainAndAddressedWakeUpsAtItsRate) {
    const ChipCase& chip = GetParam();
    const struct {
        uint32_t baud;
        uint8_t address;
        std::string application;
    } cases[] = {
        {9600, 0, firmware_paths::Example(chip, 9600)},
        {9600, 7, firmware_paths::Example(chip, 9600)},
        {115200, 0, firmware_paths::Example(chip, 115200)},
        {115200, 255, firmware_paths::Example(chip, 115200)},
        {115200, 0, firmware_paths::ExampleDoubleSpeed(chip)},
    };
    for (const auto& wake : cases) {
        SCOPED_TRACE(wake.application + ", address " + std::to_string(wake.address));
        SimulatedTarget target(chip, TargetSetup()
                                         .WithApp(wake.application)
                                         .WithEeprom(EepromWithAddress(chip, wake.address)));
        ASSERT_TRUE(target.WaitForLogLine(GreetingLine(chip, wake.baud, wake.address),
                                          kApplicationStartLimit));
        ScratchDir work;
        const ProcessResult check =
            CliIn(work.Path(), {"check", "-P", target.Device(), "-b", std::to_string(wake.baud),
                                "-a", std::to_string(wake.address)});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_NE(check.out.find("Target check OK!"), std::string::npos) << check.out;
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

INSTANTIATE_TEST_SUITE_P(AllChips, FirmwareChain, testing::ValuesIn(AllChips()), ChipName);

// On a shared line a target must not answer for another: the host would flash the wrong
// board. Both ways of missing cost the host's full wait, so one chip shows them.
TEST(FirmwareWakeUp, AnAddressedTargetIgnoresOtherAddressesAndThePlainWakeUp) {
    const ChipCase& chip = Chip("atmega8");
    for (const std::string address : {"8", "0"}) {
        SCOPED_TRACE("-a " + address);
        SimulatedTarget target(chip, TargetSetup()
                                         .WithApp(firmware_paths::Example(chip, 9600))
                                         .WithEeprom(EepromWithAddress(chip, 7)));
        ScratchDir work;
        const ProcessResult check =
            CliIn(work.Path(), {"check", "-P", target.Device(), "-a", address});
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_NE(check.err.find("Error checking target!"), std::string::npos) << check.err;
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_FALSE(HasLine(target.LogLines(), "uart off")) << "the application left for the "
                                                                "bootloader";
    }
}

}  // namespace
