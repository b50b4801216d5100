// SPDX-License-Identifier: MIT
// --reset and --wait-for-reset on the command line, against the virtual target: its
// pseudo-terminal has no modem lines, and its bootloader answers the first 'I'.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/paths.h"
#include "support/process.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool Logged(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Every command that talks to a target takes both. Here the wake-up has already put the
// bootloader there: its answer to the first 'I' ends the wait before anyone is asked to press
// reset (the firmware tests show the request where it is needed). A word after
// --wait-for-reset is its seconds only when it is a number: a file name stays the file, as the
// hint's "run it again with --wait-for-reset" means.
TEST(ResetOptions, WaitForResetAsksForNoPressWhenTheWakeUpWorked) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", Bytes(256, 0x5A));
    const std::vector<std::vector<std::string>> commands = {
        {"check", "--wait-for-reset"},
        {"upload", image, "--wait-for-reset=5"},
        {"upload", "--wait-for-reset", image},
        {"dump", "--wait-for-reset", "5", "-o", dir.Path("debug.bin")},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        VirtualTarget target;
        std::vector<std::string> args = command;
        args.insert(args.end(), {"-P", target.Device()});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_FALSE(Contains(run.err, "press reset")) << run.err;
        EXPECT_LT(run.seconds, 5.0) << "the answer ends the wait";
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(Logged(target.LogLines(), "jump ack"));
    }
}

TEST(ResetOptions, APortWithoutModemLinesSaysSoForEachCommand) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", Bytes(256, 0x5A));
    const struct {
        std::vector<std::string> command;
        std::string box;
    } cases[] = {
        {{"check", "--reset", "dtr"}, "Bootloader Warning: Error checking target!\n"},
        {{"upload", image, "--reset", "rts"}, "Bootloader Error: No response from bootloader!\n"},
        {{"dump", "--reset", "dtr", "-o", dir.Path("debug.bin")},
         "Bootloader Error: No response from bootloader!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.front());
        VirtualTarget target;
        std::vector<std::string> args = c.command;
        args.insert(args.end(), {"-P", target.Device(), "-q"});
        const ProcessResult run = Cli(args);
        const std::string line = c.command[c.command.size() - (c.command[0] == "dump" ? 3 : 1)];
        const std::string name = line == "dtr" ? "DTR" : "RTS";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(Contains(run.err, c.box + "  cannot pulse " + name + " on " + target.Device() +
                                          ": Inappropriate ioctl for device"))
            << run.err;
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const std::vector<std::string> log = target.LogLines();
        EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const std::string& event) {
            return event.starts_with("identify") || event.starts_with("page");
        })) << "nothing asked of a bootloader that was never reset";
    }
}

// Nobody answers within the wait: it ends there, and the hint no longer suggests the option
// that was given.
TEST(ResetOptions, AWaitInVainEndsWithItsOwnHint) {
    VirtualTarget target({"--silent"});
    const ProcessResult run = Cli({"check", "--wait-for-reset=1", "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "Error checking target!\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "otherwise press the target's reset while the command waits"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "with --wait-for-reset")) << run.err;
}

TEST(ResetOptions, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> usages = {
        {"check", "--reset", "dsr"},
        {"check", "--reset"},
        {"check", "--wait-for-reset=0"},
        {"check", "--wait-for-reset=0x10"},
        {"dump", "--wait-for-reset=-1"},
        {"check", "--wait-for-reset=3601"},
        // One pulse would wake every board of the shared line into its bootloader.
        {"check", "--reset", "dtr", "-a", "1-8"},
        {"upload", "fw.bin", "--reset", "rts", "-a", "3,5"},
    };
    for (std::vector<std::string> args : usages) {
        // Never a default port, whatever the parser makes of the rest.
        args.insert(args.end(), {"-P", "/dev/zentrik-no-such-port"});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args) << run.err;
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
