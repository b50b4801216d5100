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

// Each command ends with the application running again (a check finds it: after a command
// at a switched rate its greeting may come while the host's end is still at that rate); the
// address stored takes effect when it starts, and an addressed check then finds it. A chip
// whose bootloader build leaves read-back and the board address out (the 1 KiB boot section
// of the 8 KiB chips) refuses those two by name and verifies all the same.
TEST_P(FirmwareReadback, ReadVerifyAndSetAddressLeaveTheApplicationRunning) {
    const ChipCase& chip = GetParam();
    const std::string application = firmware_paths::Example(chip, 9600);
    SimulatedTarget target(chip, TargetSetup().WithApp(application));
    ASSERT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit));
    ScratchDir work;

    // The whole application section, at the fastest rate the chip takes.
    const ProcessResult read =
        Cli({"read", "-q", "-P", target.Device(), "-o", work.Path("section.bin")});
    if (chip.Can(tag::kCanReadPage)) {
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(ReadBytes(work.Path("section.bin")),
                  ApplicationPages(application, chip.bootStart));
        // Some pages only, at the rate every bootloader speaks.
        const ProcessResult pages =
            Cli({"read", "-q", "-P", target.Device(), "--frame-baud", "9600", "--pages",
                 "1-" + std::to_string(kPagesRead), "-o", work.Path("pages.bin")});
        EXPECT_EQ(pages.exitCode, 0) << pages.err;
        const Bytes first = ApplicationPages(application, (kPagesRead + 1) * chip.pageBytes);
        EXPECT_EQ(ReadBytes(work.Path("pages.bin")),
                  Bytes(first.begin() + chip.pageBytes, first.end()));
    } else {
        EXPECT_EQ(read.exitCode, 1);
        EXPECT_NE(read.err.find("does not offer page read"), std::string::npos) << read.err;
    }

    const ProcessResult verify = Cli({"verify", application, "-P", target.Device()});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_NE(verify.out.find("Flash matches the file!"), std::string::npos) << verify.out;
    // Only a running application takes the wake-up.
    const ProcessResult running = Cli({"check", "-q", "-P", target.Device()});
    EXPECT_EQ(running.exitCode, 0) << running.err;

    const ProcessResult set = Cli({"set-address", "9", "-q", "-P", target.Device()});
    if (!chip.Can(tag::kCanSetAddress)) {
        EXPECT_EQ(set.exitCode, 1);
        EXPECT_NE(set.err.find("does not offer the board address"), std::string::npos) << set.err;
        const ProcessResult still = Cli({"check", "-q", "-P", target.Device()});
        EXPECT_EQ(still.exitCode, 0) << still.err;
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

// The example application followed by filler, `bytes` in all, with `seed` in the filler.
Bytes ApplicationAndFiller(const std::string& application, size_t bytes, uint8_t seed) {
    Bytes image = ApplicationPages(application, bytes);
    auto flash = std::make_unique<FlashImage>();
    HexRefusal refusal;
    EXPECT_TRUE(ParseHex(ReadText(application), *flash, refusal)) << refusal.reason;
    for (size_t i = flash->ImageLength(1); i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 13 + seed);
    }
    return image;
}

size_t PagesWrittenIn(const std::vector<std::string>& log) {
    size_t pages = 0;
    for (const std::string& line : log) {
        pages += line.starts_with("flash write page ") ? 1 : 0;
    }
    return pages;
}

// One page changed in the filler: only it and page 0 go out, the whole image is verified, and
// the application runs again from the page 0 written back.
TEST_P(FirmwareReadback, AChangedOnlyUploadWritesOnlyTheChangedPageAndPageZero) {
    constexpr size_t kImageBytes = 4096;  // within every chip's application section
    const ChipCase& chip = GetParam();
    const std::string application = firmware_paths::Example(chip, 9600);
    SimulatedTarget target(chip);
    ScratchDir work;
    const Bytes before = ApplicationAndFiller(application, kImageBytes, 1);
    Bytes after = before;
    const size_t changedPage = kImageBytes / chip.pageBytes - 3;
    after[changedPage * chip.pageBytes + 1] ^= 0xA5;

    const ProcessResult whole =
        Cli({"upload", "-q", work.Write("before.bin", before), "-P", target.Device()});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_TRUE(target.WaitForLogLine("flash write page 0", kApplicationStartLimit));
    const size_t writtenBefore = PagesWrittenIn(target.LogLines());
    EXPECT_EQ(writtenBefore, kImageBytes / chip.pageBytes);

    const std::string afterPath = work.Write("after.bin", after);
    const ProcessResult changed =
        Cli({"upload", afterPath, "--changed-only", "-P", target.Device()});
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(changed.out.find("verified: "), std::string::npos) << changed.out;
    const ProcessResult running = Cli({"check", "-q", "-P", target.Device()});
    EXPECT_EQ(running.exitCode, 0)
        << "the application did not start after the changed pages: " << running.err;
    EXPECT_EQ(PagesWrittenIn(target.LogLines()) - writtenBefore, 2u);

    const ProcessResult verify = Cli({"verify", "-q", afterPath, "-P", target.Device()});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const Bytes flash = target.Flash();
    ASSERT_GE(flash.size(), after.size());
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + static_cast<long>(after.size())), after);
}

INSTANTIATE_TEST_SUITE_P(AllChips, FirmwareReadback, testing::ValuesIn(AllChips()), ChipName);

}  // namespace
