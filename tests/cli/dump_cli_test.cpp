// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"
#include "support/working_directory.h"

namespace {

constexpr auto kSignalWaitLimit = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Runs in `dir`, so that the default output lands there.
ProcessResult Cli(const std::string& dir, std::vector<std::string> args) {
    const WorkingDirectory inDir(dir);
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

Bytes Block(size_t size) {
    Bytes block(size);
    for (size_t i = 0; i < size; ++i) {
        block[i] = static_cast<uint8_t>(i * 131 + 17);
    }
    return block;
}

TEST(DumpCommand, WritesTheBlockToDebugBinAndStartsTheApplication) {
    ScratchDir dir;
    const Bytes block = Block(4352);
    VirtualTarget target({"--debug-file", dir.Write("block.bin", block)});

    const ProcessResult run = Cli(dir.Path(), {"dump", "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.Path("debug.bin")), block);
    // Not a terminal: a line each tenth of the way.
    EXPECT_EQ(run.out,
              "Downloading debug info...\n10 %\n20 %\n30 %\n40 %\n50 %\n60 %\n70 %\n80 %\n90 %\n"
              "100 %\nDebug file created!\n4352 bytes in debug.bin\n");
    EXPECT_EQ(run.err, "");

    target.Stop();
    const std::vector<std::string> log = target.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "debug 4352"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "jump ack"), log.end());
}

TEST(DumpCommand, FailuresExitWithOne) {
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        std::vector<std::string> dumpArgs;  // after "dump -P <device>"
        std::string err;                    // must appear on stderr
        std::string out;                    // stdout, exactly
    } cases[] = {
        {"a silent target",
         {"--silent"},
         {},
         "Failed to receive debug info!\nBootloader Warning: Jump not acknowledged!\n",
         "Downloading debug info...\n"},
        {"an output in a missing folder",
         {},
         {"-o", "no/such/folder/out.bin"},
         "Error opening debug file!\n  no/such/folder/out.bin: No such file or directory\n",
         ""},
        {"an output that cannot grow",
         {},
         {"-o", "/dev/full", "-q"},
         "File Error: Error writing debug file!\n  /dev/full: No space left on device\n",
         ""},
        {"the application refuses the jump",
         {"--nak-jump"},
         {"-q"},
         "Bootloader Warning: Jump not acknowledged!\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        VirtualTarget target(c.targetArgs);
        std::vector<std::string> args = {"dump", "-P", target.Device()};
        args.insert(args.end(), c.dumpArgs.begin(), c.dumpArgs.end());

        const ProcessResult run = Cli(dir.Path(), args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

// Our bootloader's block: a 16-byte header that gives the EEPROM size at bytes 7-8 (here a
// mega8's 512), then the EEPROM.
Bytes OurBlock() {
    Bytes block = Block(16 + 512);
    block[0] = 16;
    block[1] = 0x62;
    block[7] = 0x00;
    block[8] = 0x02;
    return block;
}

// Whatever goes wrong, an -o file from an earlier dump is still there, as it was.
TEST(DumpCommand, AFailedDumpLeavesAnEarlierFileAsItWas) {
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;  // --debug-file added
        std::string err;
    } cases[] = {
        {"a silent target", {"--silent"}, "Failed to receive debug info!\n"},
        {"our block cut short by a pause",
         {"--debug-pause-at", "200", "--debug-pause-ms", "1200"},
         "Failed to receive debug info!\nBootloader Warning: Debug info incomplete!\n"
         "  the block ended after 200 bytes; its header gives 528 (a pause of 500 ms on the line "
         "ends it)\n  earlier.bin was not written\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Bytes earlier = Block(300);
        dir.Write("earlier.bin", earlier);
        std::vector<std::string> targetArgs = {"--debug-file", dir.Write("block.bin", OurBlock())};
        targetArgs.insert(targetArgs.end(), c.targetArgs.begin(), c.targetArgs.end());
        VirtualTarget target(targetArgs);

        const ProcessResult run =
            Cli(dir.Path(), {"dump", "-P", target.Device(), "-o", "earlier.bin"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(dir.Path("earlier.bin")), earlier);
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"block.bin", "earlier.bin"}));
    }
}

// Ctrl-C while the block is coming: the download stops between two bytes, the earlier file
// stays, and nothing is left beside it.
TEST(DumpCommand, ACtrlCMidBlockLeavesAnEarlierFileAsItWas) {
    ScratchDir dir;
    const Bytes earlier = Block(300);
    dir.Write("debug.bin", earlier);
    // At the line's own pace the block takes over four seconds.
    VirtualTarget target({"--real-time"});
    pid_t cli = -1;
    ASSERT_EQ(SpawnProcess({test_paths::CliExe(), "dump", "-P", target.Device(), "-o",
                            dir.Path("debug.bin")},
                           dir.Path("out"), dir.Path("err"), &cli),
              0);
    const auto end = std::chrono::steady_clock::now() + kSignalWaitLimit;
    while (ReadText(dir.Path("out")).find("10 %") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kPollInterval);
    }
    kill(cli, SIGINT);
    const std::optional<int> status = WaitForExit(cli, kSignalWaitLimit);
    ASSERT_TRUE(status) << "still running after Ctrl-C";
    EXPECT_EQ(ExitCodeOf(*status), 130) << ReadText(dir.Path("err"));
    EXPECT_EQ(ReadBytes(dir.Path("debug.bin")), earlier);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"debug.bin", "err", "out"}));
}

// --decode FILE shows a stored block without waking anything; --decode after a dump shows the
// block just stored. Our header becomes named fields, anything else plain hex.
TEST(DumpCommand, DecodeShowsOurHeaderAsFieldsAndAnyOtherBlockAsHex) {
    ScratchDir dir;
    Bytes ours = OurBlock();
    ours[9] = 0x0A;  // an external reset and the watchdog
    ours[10] = 1;    // entered by the wake-up
    const std::string oursPath = dir.Write("ours.bin", ours);
    const ProcessResult decoded = Cli(dir.Path(), {"dump", "--decode", oursPath});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    for (const char* line :
         {": our bootloader's debug block, 528 bytes\n", "\ndevice            mega8 (0x62)\n",
          "\nreset causes      0x0A (external reset, watchdog)\n",
          "\nentered by        the wake-up\n", "\nEEPROM            512 bytes:\n0000  "}) {
        EXPECT_NE(decoded.out.find(line), std::string::npos) << line << " in\n" << decoded.out;
    }

    Bytes cut = ours;
    cut.pop_back();
    const ProcessResult other = Cli(dir.Path(), {"dump", "--decode=" + dir.Write("cut.bin", cut)});
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_NE(other.out.find("527 bytes, not our bootloader's debug block; as hex:\n0000  10 62 "),
              std::string::npos)
        << other.out;

    const ProcessResult missing = Cli(dir.Path(), {"dump", "--decode", dir.Path("none.bin")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(dir.Path("none.bin") + ": No such file"), std::string::npos)
        << missing.err;

    VirtualTarget target({"--debug-file", oursPath});
    const ProcessResult dumped = Cli(dir.Path(), {"dump", "-P", target.Device(), "--decode"});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("528 bytes in debug.bin\ndebug.bin: our bootloader's debug block"),
              std::string::npos)
        << dumped.out;
}

// -o - puts the block on stdout, whole, and every line of text on stderr; --json, which wants
// stdout too, is refused with it.
TEST(DumpCommand, DashPutsTheBlockOnStandardOutput) {
    ScratchDir dir;
    const Bytes block = Block(700);
    VirtualTarget target({"--debug-file", dir.Write("block.bin", block)});
    const ProcessResult run =
        RunProcess({"/bin/sh", "-c",
                    "'" + test_paths::CliExe() + "' dump -P '" + target.Device() + "' -o - > '" +
                        dir.Path("got.bin") + "'"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.Path("got.bin")), block);
    EXPECT_NE(run.err.find("Debug file created!\n700 bytes in stdout\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(Cli(dir.Path(), {"dump", "-P", target.Device(), "-o", "-", "--json"}).exitCode, 2);
}

TEST(DumpCommand, AMissingPortIsNeitherWokenNorJumped) {
    ScratchDir dir;
    const ProcessResult run = Cli(dir.Path(), {"dump", "-P", "/dev/zentrik-no-such-port"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "Com Port Error: Error accessing com port!\n"
              "  /dev/zentrik-no-such-port: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("debug.bin")));
}

TEST(DumpCommand, UsageErrorsExitWithTwo) {
    ScratchDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"dump", "-o"},
        {"dump", "-a", "256"},
        {"dump", "-b", "1234"},
        {"dump", "extra"},
    };
    for (const auto& args : cases) {
        const ProcessResult run = Cli(dir.Path(), args);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
        EXPECT_FALSE(run.err.empty()) << testing::PrintToString(args);
    }
    EXPECT_EQ(Cli(dir.Path(), {"dump", "--help"}).exitCode, 0);
}

}  // namespace
