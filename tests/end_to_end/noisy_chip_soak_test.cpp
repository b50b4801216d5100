// SPDX-License-Identifier: MIT
// Seeded uploads to our bootloader on the simulated chip through a line that drops bytes or
// flips a bit of them, both ways: the real firmware's answers to a noisy line, judged by the
// chip's own flash after each run. (Its bootloader always sends the tag: protocol 2 only.)
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chain_run.h"
#include "chip_cases.h"
#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "soak_table.h"
#include "support/file_contents.h"
#include "support/scratch_dir.h"
#include "support/usable_cores.h"
#include "support/virtual_target.h"

namespace {

// Twice the virtual target's rate: the chip's line leaves 256 bytes clean after each strike,
// so this still makes a few strikes an upload.
constexpr const char* kLineErrors = "0.002";
constexpr size_t kImageBytes = 4096;
// Each run is a chip in real time: cheap, but a run at 9600 takes about 10 s. A chip that is
// not scheduled in time falls behind the line and reads the host's bytes late, so the chips
// at once follow the cores: a chip with its CLI takes about a seventh of a core, and three a
// core leave room for the rest of the suite.
constexpr size_t kChipsPerCore = 3;
constexpr size_t kMostRunsAtOnce = 24;
constexpr uint32_t kSeeds = 24;
constexpr double kRunLimitSeconds = 120;

// The example application, so that a jump starts something that runs and greets its line,
// then seeded bytes up to the image's size.
Bytes ExampleImage(const ChipCase& chip) {
    const std::string path = firmware_paths::Example(chip, 9600);
    auto flash = std::make_unique<FlashImage>();
    HexRefusal refusal;
    EXPECT_TRUE(ParseHex(ReadText(path), *flash, refusal)) << path << ": " << refusal.reason;
    Bytes image(flash->Bytes(), flash->Bytes() + flash->ImageLength(chip.pageBytes));
    const Bytes filler = SeededBytes(kImageBytes, 2027);
    image.insert(image.end(), filler.begin() + static_cast<std::ptrdiff_t>(image.size()),
                 filler.end());
    return image;
}

TEST(NoisyLineToTheChip, NoUploadThroughItReportsAWrongFlashAsSuccess) {
    const ChipCase& chip = Chip("atmega32");
    ScratchDir dir;
    const Bytes image = ExampleImage(chip);
    ASSERT_EQ(image.size(), kImageBytes);
    const std::string path = dir.Write("noisy.bin", image);
    const uint32_t seeds = SoakSeeds(kSeeds);
    const size_t runsAtOnce = std::min(kMostRunsAtOnce, UsableCores() * kChipsPerCore);
    const struct {
        const char* name;
        std::vector<std::string> cliArgs;
    } rates[] = {
        {"bytes dropped or flipped, frames at 9600", {"--frame-baud", "9600"}},
        {"bytes dropped or flipped, fastest rate", {}},
    };
    PrintSoakHeader("noisy line to the simulated " + std::string(chip.mcu) +
                    " (protocol 2): " + std::to_string(seeds) + " seeded runs of a " +
                    std::to_string(kImageBytes) + "-byte upload per line (--line-errors " +
                    kLineErrors + "), " + std::to_string(runsAtOnce) + " at once");
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.name);
        const SoakTally tally =
            RunSoak(seeds, runsAtOnce, image, chip.pageBytes, kRunLimitSeconds, [&](uint32_t seed) {
                VirtualTarget target(
                    firmware_paths::AvrExe(),
                    {"--mcu", chip.mcu, "--firmware", firmware_paths::Bootloader(chip),
                     "--line-errors", kLineErrors, "--line-seed", std::to_string(seed)});
                std::vector<std::string> command = {"upload", path, "-q", "--json"};
                command.insert(command.end(), rate.cliArgs.begin(), rate.cliArgs.end());
                SoakRun run;
                run.cli = RunCli(command, target.Device(), dir.Path(), kRunLimitSeconds);
                run.targetExit = target.Stop();
                run.targetStderr = target.Stderr();
                run.log = target.LogLines();
                run.flash = target.Flash();
                return run;
            });
        PrintSoakRow(rate.name, tally);
        ExpectSoakHolds(tally, seeds);
        EXPECT_EQ(tally.certain, 0u) << "every success with our tag is verified";
    }
}

}  // namespace
