// zentrik-cli.exe, the Windows build, end to end: run under wine (through script/wine-run)
// against the virtual target on a pseudo-terminal, with the port given as com1 and
// ZENTRIK_COM1=Z:\dev\pts\N. Each run prints what the Linux program prints for the same run,
// line for line (wine's console writes CR LF), and leaves the same flash, byte for byte.
//
// The Windows build's CTest runs this host program with ZENTRIK_WINDOWS_CLI (the exe),
// ZENTRIK_WINE_RUN and ZENTRIK_WINE_PREFIX set.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/file_contents.h"
#include "support/hex_records.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"
#include "wine_programs.h"

namespace {

constexpr double kRunLimitSeconds = 60;
constexpr uint8_t kErasedByte = 0xFF;

struct Device {
    const char* code;
    size_t pageSize;
};
constexpr Device kMega8{"0x62", 64};
constexpr Device kMega32{"0x91", 128};

// One program run from `dir` (where relative paths and default outputs go), with com1 mapped
// to `port` the way the program's platform names devices; "" leaves com1 unmapped.
ProcessResult RunFrom(const std::string& dir, const std::string& comOne,
                      const std::vector<std::string>& program, std::vector<std::string> args) {
    if (comOne.empty()) {
        unsetenv("ZENTRIK_COM1");
    } else {
        setenv("ZENTRIK_COM1", comOne.c_str(), 1);
    }
    std::vector<std::string> argv = {"/usr/bin/env", "-C", dir};
    argv.insert(argv.end(), program.begin(), program.end());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, kRunLimitSeconds);
}

ProcessResult WindowsCli(const std::string& dir, const std::string& device,
                         std::vector<std::string> args) {
    return RunFrom(dir, device.empty() ? "" : WinePath(device),
                   {Setting("ZENTRIK_WINE_RUN"), "--prefix", Setting("ZENTRIK_WINE_PREFIX"),
                    Setting("ZENTRIK_WINDOWS_CLI")},
                   std::move(args));
}

ProcessResult LinuxCli(const std::string& dir, const std::string& device,
                       std::vector<std::string> args) {
    return RunFrom(dir, device, {test_paths::CliExe()}, std::move(args));
}

// What both programs print for the same run against targets started alike.
struct BothRuns {
    ProcessResult windows;
    ProcessResult linux;
};

BothRuns RunBoth(const std::string& dir, const std::vector<std::string>& targetArgs,
                 const std::vector<std::string>& args) {
    BothRuns runs;
    {
        VirtualTarget target(targetArgs);
        runs.linux = LinuxCli(dir, target.Device(), args);
    }
    VirtualTarget target(targetArgs);
    runs.windows = WindowsCli(dir, target.Device(), args);
    return runs;
}

// The line that ends an upload says how long it took, which no two runs share: its bytes stay.
std::vector<std::string> WithoutTimes(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        if (const auto bytes = TransferLineBytes(line)) {
            line = std::to_string(*bytes) + " bytes in (some time)";
        }
    }
    return lines;
}

Bytes Pattern(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 256 + 1);
    }
    return bytes;
}

// The flash an image gives: whole pages, the tail of the last one erased.
Bytes WholePages(Bytes image, size_t pageSize) {
    image.resize((image.size() + pageSize - 1) / pageSize * pageSize, kErasedByte);
    return image;
}

TEST(WindowsCli, CheckWakesTheTargetAtEachRateAndPrintsWhatLinuxPrints) {
    const ScratchDir dir;
    const BothRuns reference = RunBoth(dir.Path(), {}, {"check", "-P", "com1"});
    ASSERT_EQ(reference.linux.exitCode, 0) << reference.linux.err;
    for (const char* baud : {"9600", "19200", "38400", "115200"}) {
        VirtualTarget target({"--app-baud", baud});
        const ProcessResult run = WindowsCli(dir.Path(), target.Device(), {"check", "-b", baud});
        EXPECT_EQ(run.exitCode, 0) << baud << ": " << run.err;
        EXPECT_EQ(Lines(run.out), Lines(reference.linux.out)) << baud;
        EXPECT_EQ(target.Stop(), 0) << baud << ": " << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), std::string("wake keyword ") + baud)) << baud;
    }

    // A wake-up at the wrong rate must not pass: the switch really changes the line.
    VirtualTarget target({"--app-baud", "19200"});
    const ProcessResult wrong = WindowsCli(dir.Path(), target.Device(), {"check", "-b", "9600"});
    EXPECT_EQ(wrong.exitCode, 1);
    target.Stop();
    EXPECT_FALSE(HasLine(target.LogLines(), "wake keyword 9600"));
}

TEST(WindowsCli, UploadsWriteTheFlashByteForByte) {
    struct Case {
        Device device;
        const char* file;
    };
    const Case cases[] = {
        {kMega8, "app.bin"},
        {kMega8, "app.hex"},
        {kMega32, "app.bin"},
        {kMega32, "app.hex"},
    };
    const Bytes program = Pattern(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device.code) + " " + c.file);
        const ScratchDir dir;
        dir.Write("app.bin", program);
        dir.Write("app.hex", HexText(program));
        const std::vector<std::string> targetArgs = {"--device", c.device.code};
        const std::vector<std::string> args = {"upload", c.file, "-P", "com1"};
        VirtualTarget linuxTarget(targetArgs);
        const ProcessResult linux = LinuxCli(dir.Path(), linuxTarget.Device(), args);
        ASSERT_EQ(linux.exitCode, 0) << linux.err;

        VirtualTarget target(targetArgs);
        const ProcessResult run = WindowsCli(dir.Path(), target.Device(), args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(WithoutTimes(Lines(run.out)), WithoutTimes(Lines(linux.out)));
        EXPECT_EQ(Lines(run.err), Lines(linux.err));
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const Bytes expected = WholePages(program, c.device.pageSize);
        const Bytes flash = target.Flash();
        ASSERT_GE(flash.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash.begin()));
    }
}

TEST(WindowsCli, DumpWritesTheDebugBlockAsItCame) {
    const ScratchDir dir;
    const Bytes block = Pattern(4352);
    const std::vector<std::string> targetArgs = {"--debug-file", dir.Write("block.bin", block)};
    const BothRuns runs = RunBoth(dir.Path(), targetArgs, {"dump", "-P", "com1", "-o", "got.bin"});
    ASSERT_EQ(runs.linux.exitCode, 0) << runs.linux.err;
    EXPECT_EQ(runs.windows.exitCode, 0) << runs.windows.err;
    EXPECT_EQ(Lines(runs.windows.out), Lines(runs.linux.out));
    EXPECT_EQ(ReadBytes(dir.Path("got.bin")), block);
}

TEST(WindowsCli, ConvertWritesTheSamePagesAsOnLinux) {
    const ScratchDir dir;
    dir.Write("app.hex", HexText(Pattern(1000)));
    const std::vector<std::string> args = {"convert", "app.hex", "--page-size", "128"};
    auto withOutput = [&](const char* name) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-o", name});
        return all;
    };
    ASSERT_EQ(LinuxCli(dir.Path(), "", withOutput("linux.bin")).exitCode, 0);
    const ProcessResult run = WindowsCli(dir.Path(), "", withOutput("windows.bin"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.Path("windows.bin")), ReadBytes(dir.Path("linux.bin")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"app.hex", "linux.bin", "windows.bin"}))
        << "no temporary file is left behind";
}

TEST(WindowsCli, FailuresEndWithTheBoxesLinuxShowsAndExitOne) {
    struct Case {
        std::vector<std::string> targetArgs;
        std::vector<std::string> args;
        std::string alsoOnWindows;  // a line of the Windows run's own
    };
    const Case cases[] = {
        {{"--silent"}, {"check", "-P", "com1"}, ""},
        {{"--nak", "100"}, {"upload", "app.bin", "-P", "com1", "-q"}, ""},
        // Under wine a hang-up shows as silence, then as a write that fails for good.
        {{"--hangup-after", "3"}, {"upload", "app.bin", "-P", "com1", "-q"}, "the port was lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.targetArgs));
        const ScratchDir dir;
        dir.Write("app.bin", Pattern(3000));
        const BothRuns runs = RunBoth(dir.Path(), c.targetArgs, c.args);
        EXPECT_EQ(runs.linux.exitCode, 1);
        EXPECT_EQ(runs.windows.exitCode, 1);
        const std::vector<std::string> linux = Lines(runs.linux.err);
        const std::vector<std::string> windows = Lines(runs.windows.err);
        ASSERT_FALSE(linux.empty());
        ASSERT_FALSE(windows.empty()) << runs.windows.out;
        EXPECT_EQ(windows.front(), linux.front());
        EXPECT_EQ(Lines(runs.windows.out), Lines(runs.linux.out));
        if (!c.alsoOnWindows.empty()) {
            EXPECT_NE(runs.windows.err.find(c.alsoOnWindows), std::string::npos)
                << runs.windows.err;
        }
    }
}

}  // namespace
