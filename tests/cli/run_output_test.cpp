// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cctype>

#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/terminal_run.h"
#include "support/virtual_target.h"

namespace {

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

std::string OnTerminal(std::vector<std::string> args, unsigned short columns) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunOnTerminal(args, columns);
}

// What a terminal shows: each stretch between carriage returns and line feeds, without the
// escape sequences that move the cursor up and erase.
std::vector<std::string> ScreenLines(const std::string& screen) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < screen.size(); ++i) {
        const char c = screen[i];
        if (c == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
            i += 2;
            while (i < screen.size() && std::isdigit(static_cast<unsigned char>(screen[i]))) {
                ++i;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!line.empty()) {
                lines.push_back(line);
            }
            line.clear();
        } else if (c != '\a') {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

TEST(RunOutput, AnUploadEndsWithHowManyBytesInHowLong) {
    ScratchDir dir;
    const std::string image = dir.Write("fw.bin", Bytes(1000, 0x42));
    VirtualTarget target;
    const ProcessResult run = Cli({"upload", image, "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = LinesOf(run.out);
    const std::string last = lines.empty() ? "" : lines.back();
    EXPECT_EQ(TransferLineBytes(last), 1000u) << run.out;
}

// The lines redrawn in place must never wrap, or each redraw would start a new line; what is
// printed once (the plan, the result) may.
TEST(RunOutput, BarsFitANarrowTerminalAndTheDumpLooksLikeTheUpload) {
    ScratchDir dir;
    const std::string image = dir.Write("fw.bin", Bytes(2000, 0x42));
    VirtualTarget first({"--device", "0x91"});
    // Live lines redraw a bar at most every 100 ms: at the line's own pace the pages last long
    // enough for some of those.
    VirtualTarget paced({"--device", "0x91", "--real-time"});
    VirtualTarget pacedToo({"--device", "0x91", "--real-time"});
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> inBar;
    } runs[] = {
        {{"upload", image, "-P", first.Device()}, {"[#", "pages", " %", "B/s"}},
        {{"upload", image, "-P", paced.Device(), "-P", pacedToo.Device()}, {"[#", " %"}},
        {{"dump", "-P", first.Device(), "-o", dir.Path("debug.bin")}, {"[#", "bytes", " %", "B/s"}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(testing::PrintToString(run.args));
        const std::vector<std::string> lines = ScreenLines(OnTerminal(run.args, 50));
        bool bar = false;
        for (const std::string& line : lines) {
            const bool redrawn =
                line.find("[#") != std::string::npos || line.find("[-") != std::string::npos ||
                line.rfind(first.Device(), 0) == 0 || line.rfind(paced.Device(), 0) == 0;
            if (redrawn) {
                EXPECT_LT(line.size(), 50u) << line;
            }
            bool all = true;
            for (const std::string& part : run.inBar) {
                all = all && line.find(part) != std::string::npos;
            }
            bar = bar || all;
        }
        EXPECT_TRUE(bar) << testing::PrintToString(lines);
    }
}

TEST(RunOutput, VerboseTracesTheFramesAndTwiceTheRest) {
    VirtualTarget target;
    const ProcessResult once = Cli({"check", "-v", "-P", target.Device()});
    EXPECT_EQ(once.exitCode, 0) << once.err;
    EXPECT_NE(once.err.find(" tx 01 49 01 00 4a  I\n"), std::string::npos) << once.err;
    EXPECT_NE(once.err.find(" rx 01 69 03 62 66 00 34  i\n"), std::string::npos) << once.err;
    EXPECT_EQ(once.err.find("wake-up"), std::string::npos) << once.err;

    const ProcessResult twice = Cli({"check", "-v", "-v", "-P", target.Device()});
    EXPECT_NE(twice.err.find("tx 1b 75 70 64"), std::string::npos) << twice.err;
    EXPECT_NE(twice.err.find("line 9600 8N1"), std::string::npos) << twice.err;

    VirtualTarget silent({"--silent"});
    const ProcessResult timedOut = Cli({"check", "-vv", "-P", silent.Device()});
    EXPECT_NE(timedOut.err.find("rx time-out after 1"), std::string::npos) << timedOut.err;
}

}  // namespace
