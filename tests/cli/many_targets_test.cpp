// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "support/hex_records.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/shared_line.h"
#include "support/virtual_target.h"

namespace {

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

// A program without ESC (0x1B): on a shared line the targets that sleep in their application
// hear every byte, and ESC 'u' and three digits in the image would wake one of them.
Bytes Program(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + 3) % 251);
        if (bytes[i] == 0x1B) {
            bytes[i] = 0x1C;
        }
    }
    return bytes;
}

bool Flashed(VirtualTarget& target, const Bytes& program) {
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const Bytes flash = target.Flash();
    return flash.size() >= program.size() &&
           std::equal(program.begin(), program.end(), flash.begin());
}

// The index of the first line that starts with `start` and holds `part`, or lines.size().
size_t LineIndex(const std::vector<std::string>& lines, const std::string& start,
                 const std::string& part = "") {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(start, 0) == 0 && lines[i].find(part) != std::string::npos) {
            return i;
        }
    }
    return lines.size();
}

TEST(ManyTargets, PortsRunSideBySideAndTheSummaryNamesTheOneThatFailed) {
    ScratchDir dir;
    const Bytes program = Program(3000);
    const std::string hex = dir.Write("fw.hex", HexText(program));
    VirtualTarget mega8({"--device", "0x62"});   // 64-byte pages
    VirtualTarget mega32({"--device", "0x91"});  // 128-byte pages
    VirtualTarget silent({"--silent"});
    VirtualTarget mega16({"--device", "0x82"});  // 128-byte pages
    const ProcessResult run = Cli({"upload", hex, "-P", mega8.Device(), "-P", mega32.Device(), "-P",
                                   silent.Device(), "-P", mega16.Device()});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Flashed(mega8, program));
    EXPECT_TRUE(Flashed(mega32, program));
    EXPECT_TRUE(Flashed(mega16, program));

    const std::vector<std::string> lines = LinesOf(run.out);
    const size_t table = LineIndex(lines, "target ", "result");
    ASSERT_LT(table, lines.size()) << run.out;
    EXPECT_LT(LineIndex(lines, mega8.Device() + " ", "mega8 "), lines.size()) << run.out;
    EXPECT_LT(LineIndex(lines, mega32.Device() + " ", "ok"), lines.size()) << run.out;
    EXPECT_GT(LineIndex(lines, silent.Device() + " ", "No response from bootloader!"), table)
        << run.out;
    EXPECT_LT(LineIndex(lines, silent.Device() + " ", "failed"), lines.size()) << run.out;
    EXPECT_EQ(lines.back(), "3 of 4 targets ok");
    // Each event a whole line that names its target.
    for (const std::string& line : LinesOf(run.err)) {
        EXPECT_EQ(line.rfind("[" + silent.Device() + "] ", 0), 0u) << line;
    }
}

TEST(ManyTargets, AddressesOnASharedLineRunOneAfterAnother) {
    ScratchDir dir;
    const Bytes program = Program(1000);
    const std::string image = dir.Write("fw.bin", program);
    VirtualTarget first({"--address", "1"});
    VirtualTarget second({"--address", "2", "--device", "0x91"});
    VirtualTarget third({"--address", "3"});
    SharedLine line({first.Device(), second.Device(), third.Device()});
    ASSERT_FALSE(line.Device().empty());
    const ProcessResult run = Cli({"upload", image, "-P", line.Device(), "-a", "1-3"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;

    const std::vector<std::string> lines = LinesOf(run.out);
    const std::string label = "[" + line.Device() + " @";
    for (const char* address : {"1", "2", "3"}) {
        EXPECT_LT(LineIndex(lines, label + address + "] ok: 1000 bytes in "), lines.size())
            << run.out;
    }
    EXPECT_LT(LineIndex(lines, label + "1] ok"), LineIndex(lines, label + "2] start"));
    EXPECT_LT(LineIndex(lines, label + "2] ok"), LineIndex(lines, label + "3] start"));
    EXPECT_EQ(lines.back(), "all 3 targets ok");
    int address = 1;
    for (VirtualTarget* target : {&first, &second, &third}) {
        EXPECT_TRUE(Flashed(*target, program));
        const std::vector<std::string> log = target->LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "wake address " + std::to_string(address++) + " 9600");
    }
}

// The first target refuses the image and starts its application again, so the line is free
// for the next one, unless --fail-fast stops the run.
TEST(ManyTargets, FailFastStartsNoTargetAfterTheFirstFailure) {
    ScratchDir dir;
    const Bytes program = Program(9000);  // more than a mega8 holds, less than a mega32
    const std::string image = dir.Write("fw.bin", program);
    for (const bool failFast : {false, true}) {
        SCOPED_TRACE(failFast ? "--fail-fast" : "--keep-going");
        VirtualTarget small({"--address", "1", "--device", "0x62"});
        VirtualTarget good({"--address", "2", "--device", "0x91"});
        SharedLine line({small.Device(), good.Device()});
        std::vector<std::string> args = {"upload", image, "-P", line.Device(), "-a", "1,2"};
        if (failFast) {
            args.push_back("--fail-fast");
        }
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        const std::vector<std::string> lines = LinesOf(run.out);
        if (failFast) {
            EXPECT_LT(LineIndex(lines, line.Device() + " @2 ", "not started"), lines.size())
                << run.out;
            EXPECT_EQ(good.Stop(), 0);
            EXPECT_TRUE(good.LogLines().empty()) << "nothing was sent to @2";
        } else {
            EXPECT_TRUE(Flashed(good, program));
        }
        EXPECT_EQ(lines.back(), failFast ? "0 of 2 targets ok" : "1 of 2 targets ok");
    }
}

// A target that may still be awake in its bootloader would take the frames meant for the
// next: the rest of its line is not started, and every output says why. Another port goes on.
TEST(ManyTargets, AfterATargetThatMayStillBeAwakeItsLineStopsAndTheOtherPortsGoOn) {
    ScratchDir dir;
    const Bytes program = Program(500);
    const std::string image = dir.Write("fw.bin", program);
    VirtualTarget first({"--address", "1"});
    VirtualTarget silent({"--address", "2", "--silent"});
    VirtualTarget third({"--address", "3"});
    SharedLine line({first.Device(), silent.Device(), third.Device()});
    std::vector<std::unique_ptr<VirtualTarget>> others;
    std::vector<std::string> otherDevices;
    for (const char* address : {"1", "2", "3"}) {
        others.push_back(
            std::make_unique<VirtualTarget>(std::vector<std::string>{"--address", address}));
        otherDevices.push_back(others.back()->Device());
    }
    SharedLine elsewhere(otherDevices);
    const ProcessResult run = Cli(
        {"upload", image, "-P", line.Device(), "-P", elsewhere.Device(), "-a", "1-3", "--json"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string why = "not started: @2 may still be in its bootloader on this line";

    const std::vector<std::string> lines = LinesOf(run.err);
    EXPECT_LT(LineIndex(lines, "[" + line.Device() + " @3] " + why), lines.size()) << run.err;
    const size_t table = LineIndex(lines, "target ", "result");
    EXPECT_GT(LineIndex(lines, line.Device() + " @3 ", why), table) << run.err;
    EXPECT_LT(LineIndex(lines, line.Device() + " @3 ", why), lines.size()) << run.err;
    const std::vector<std::string> json = LinesOf(run.out);
    EXPECT_LT(LineIndex(json, "{\"event\":\"result\",\"target\":\"" + line.Device() + " @3\"",
                        "\"result\":\"not_started\",\"ok\":false"),
              json.size())
        << run.out;
    EXPECT_LT(LineIndex(json, "{\"event\":\"result\",\"target\":\"" + line.Device() + " @3\"",
                        "\"problem\":\"" + why + "\""),
              json.size())
        << run.out;

    EXPECT_TRUE(Flashed(first, program));
    EXPECT_EQ(third.Stop(), 0);
    EXPECT_TRUE(third.LogLines().empty()) << "@3 was woken behind a board that may be awake";
    for (const auto& other : others) {
        EXPECT_TRUE(Flashed(*other, program)) << "the other port stopped too";
    }
}

TEST(ManyTargets, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"check", "-P", "/dev/a", "-P", "/dev/a"},
        {"check", "-a", "1-3,2"},
        {"check", "-a", "0,5"},
        {"check", "-a", "300"},
        {"check", "--fail-fast", "--keep-going"},
    };
    for (const auto& args : cases) {
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args) << run.err;
        EXPECT_FALSE(run.err.empty()) << testing::PrintToString(args);
    }
}

// A second name for a port of the run (a symbolic link to it) is refused before anything is
// opened, naming both, rather than found busy by the run's own other thread.
TEST(ManyTargets, TwoNamesForOnePortAreAUsageError) {
    ScratchDir dir;
    VirtualTarget target;
    const std::string link = dir.Path("board");
    std::filesystem::create_symlink(target.Device(), link);
    const ProcessResult run = Cli({"check", "-P", target.Device(), "-P", link});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "zentrik-cli: -P " + target.Device() + " and -P " + link +
                           " name the same port, " + target.Device() + ": give it once\n");
    EXPECT_EQ(target.Stop(), 0);
    EXPECT_TRUE(target.LogLines().empty());
}

}  // namespace
