// SPDX-License-Identifier: MIT
// The rate switch against the real firmware on the simulated chip, whose line runs at the rate
// the chip's UART is set to: an upload at each rate a user may ask for lands, verified, and the
// application starts at its own rate again.
#include <gtest/gtest.h>

#include <chrono>

#include "chip_cases.h"
#include "simulated_target.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(FrameRateOnTheChip, EachRateAskedForHoldsAndTheApplicationStarts) {
    const ChipCase& chip = Chip("atmega32");
    const struct {
        const char* frameBaud;
        const char* uartLine;  // none: the UART is never switched
    } cases[] = {
        {"9600", nullptr},
        {"115200", "uart 115200 8N1"},
        {"460800", "uart 460800 8N1"},
        {"921600", "uart 921600 8N1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameBaud);
        SimulatedTarget target(chip);
        ScratchDir work;
        const ProcessResult upload =
            RunProcess({"/usr/bin/env", "-C", work.Path(), test_paths::CliExe(), "upload",
                        firmware_paths::Example(chip, 9600), "-v", "--frame-baud", c.frameBaud,
                        "-P", target.Device()});
        EXPECT_EQ(upload.exitCode, 0) << upload.out << upload.err;
        EXPECT_NE(upload.out.find("verified: "), std::string::npos) << upload.out;
        EXPECT_NE((upload.out + upload.err).find(std::string("frames at ") + c.frameBaud + " baud"),
                  std::string::npos)
            << upload.err;
        EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), 5s))
            << "the application did not start after the upload";
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const std::vector<std::string> log = target.LogLines();
        if (c.uartLine != nullptr) {
            EXPECT_TRUE(HasLine(log, c.uartLine));
        }
        // Until the 'J' nothing may go astray; after it the application greets at 9600 to a
        // pty still at the switched rate, which is lost as on a wire, and harmless.
        for (auto line = log.begin(); line != log.end() && *line != "uart off"; ++line) {
            EXPECT_NE(line->rfind("line lost", 0), 0u) << *line;
        }
    }
}

// A line that garbles the fast rates only (every byte it may strike above 400 kbaud, which is
// one in 256, none below): most page frames fail there, so the real bootloader, its fall-back
// to 9600 and a switch again lower take the upload on to a verified end below 400 kbaud, and
// the application starts. (At 1 % the host now stays at the fast rate: its errors do not
// cluster, and the pages sent again cost less than the slower rate.) The image is the example
// application with erased pages behind it, so that there are pages enough to fail.
TEST(FrameRateOnTheChip, AnUploadStepsDownFromARateThatGarblesItsFrames) {
    const ChipCase& chip = Chip("atmega32");
    ScratchDir work;
    const std::string converted = work.Path("app.bin");
    const ProcessResult convert =
        RunProcess({test_paths::CliExe(), "convert", firmware_paths::Example(chip, 9600), "-q",
                    "--page-size", "128", "-o", converted});
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
    Bytes image = ReadBytes(converted);
    image.resize(8192, 0xFF);
    const std::string path = work.Write("padded.bin", image);
    SimulatedTarget target(chip, TargetSetup().With({"--line-errors", "1", "--line-errors-above",
                                                     "400000", "--line-seed", "1"}));
    const ProcessResult upload =
        RunProcess({test_paths::CliExe(), "upload", path, "-v", "-P", target.Device()});
    EXPECT_EQ(upload.exitCode, 0) << upload.out << upload.err;
    EXPECT_NE(upload.out.find("verified: "), std::string::npos) << upload.out;
    // The trace says each rate the frames go at; the last is where the pages landed.
    const size_t last = upload.err.rfind("frames at ");
    ASSERT_NE(last, std::string::npos) << upload.err;
    EXPECT_LT(std::stoul(upload.err.substr(last + 10)), 400000u) << upload.err;
    EXPECT_NE(upload.err.find(" at 921600 baud", last), std::string::npos) << upload.err;
    EXPECT_TRUE(target.WaitForLogLine(GreetingLine(chip, 9600, 0), 5s))
        << "the application did not start after the upload";
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

}  // namespace
