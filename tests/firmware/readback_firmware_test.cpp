// SPDX-License-Identifier: MIT
// read, verify and set-address through zentrik-cli against the real bootloader on the
// simulated chip, for each of the five chips.
#include <gtest/gtest.h>

#include <chrono>

#include "chip_cases.h"
#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "link/tag.h"
#include "simulated_target.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kApplicationStartLimit = 5s;
constexpr unsigned kPagesRead = 4;

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

// The first pages of the flash as `application` puts them there, the rest erased.
Bytes ApplicationPages(const std::string& application, size_t bytes) {
    auto image = std::make_unique<FlashImage>();
    HexRefusal refusal;
    EXPECT_TRUE(ParseHex(ReadText(application), *image, refusal)) << refusal.reason;
    return Bytes(image->Bytes(), image->Bytes() + bytes);
}

class FirmwareReadback : public testing::TestWithParam<ChipCase> {};

// Each command ends with the application running again; the address stored takes effect
// when it starts, and an addressed check then finds it. A chip whose bootloader build leaves
// read-back and the board address out (the 1 KiB boot section of the 8 KiB chips) refuses
// those two by name and verifies all the same.
TEST_P(FirmwareReadback, ReadVerifyAndSetAddressLeaveTheApplicationRunning) {
    const ChipCase& chip = GetParam();
    const std::string application = firmware_paths::Example(chip, 9600);
    SimulatedTarget target(chip, TargetSetup().WithApp(application));
    ASSERT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit));
    ScratchDir work;

    const ProcessResult read =
        Cli({"read", "-q", "-P", target.Device(), "--pages", "0-" + std::to_string(kPagesRead - 1),
             "-o", work.Path("pages.bin")});
    if (chip.Can(tag::kCanReadPage)) {
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(ReadBytes(work.Path("pages.bin")),
                  ApplicationPages(application, kPagesRead * chip.pageBytes));
    } else {
        EXPECT_EQ(read.exitCode, 1);
        EXPECT_NE(read.err.find("does not offer page read"), std::string::npos) << read.err;
    }
    EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit, 2));

    const ProcessResult verify = Cli({"verify", application, "-P", target.Device()});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find("Flash matches the file!"), std::string::npos) << verify.out;
    EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit, 3));

    const ProcessResult set = Cli({"set-address", "9", "-q", "-P", target.Device()});
    if (!chip.Can(tag::kCanSetAddress)) {
        EXPECT_EQ(set.exitCode, 1);
        EXPECT_NE(set.err.find("does not offer the board address"), std::string::npos) << set.err;
        EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit, 4));
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        return;
    }
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 9), kApplicationStartLimit))
        << "the application did not start with the new address";
    const ProcessResult check = Cli({"check", "-q", "-a", "9", "-P", target.Device()});
    EXPECT_EQ(check.exitCode, 0) << check.err;

    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

INSTANTIATE_TEST_SUITE_P(AllChips, FirmwareReadback, testing::ValuesIn(AllChips()), ChipName);

}  // namespace
