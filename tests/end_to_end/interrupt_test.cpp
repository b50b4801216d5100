// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "chain_run.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageBytes = 4096;  // 64 pages of a mega8
constexpr auto kWaitLimit = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// Ctrl-C acts within a second; the rest is room for a loaded machine to end the process.
constexpr auto kInterruptLimit = std::chrono::milliseconds(1500);
// Long enough for the host to be stuck in a write that the frozen line does not take.
constexpr auto kStuckFor = std::chrono::milliseconds(500);

bool WaitForLogLine(const VirtualTarget& target, const std::string& line) {
    const Clock::time_point end = Clock::now() + kWaitLimit;
    while (Clock::now() < end && !HasLine(target.LogLines(), line)) {
        std::this_thread::sleep_for(kPollInterval);
    }
    return HasLine(target.LogLines(), line);
}

// Ctrl-C (or SIGTERM, or SIGHUP from a closed terminal) mid-upload: the page on the line is
// finished, nothing more is sent, the port is released and the command says where it stopped.
TEST(Interrupt, ASignalMidUploadStopsAfterThePageOnTheLine) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDir dir;
        const std::string image = dir.Write("app.bin", SeededBytes(kImageBytes, 9));
        // At the line's own pace a page takes about 80 ms: time to interrupt in the middle.
        VirtualTarget target({"--real-time"});
        pid_t cli = -1;
        ASSERT_EQ(SpawnProcess({test_paths::CliExe(), "upload", image, "-q", "-P", target.Device()},
                               dir.Path("out"), dir.Path("err"), &cli),
                  0);
        ASSERT_TRUE(WaitForLogLine(target, "page 9 ack"));
        kill(cli, signal);
        const std::optional<int> status = WaitForExit(cli, kWaitLimit);
        ASSERT_TRUE(status) << "still running after the signal";
        EXPECT_EQ(ExitCodeOf(*status), 130);
        EXPECT_TRUE(PortIsFree(target.Device()));
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();

        std::vector<std::string> pages;
        for (const std::string& line : target.LogLines()) {
            EXPECT_NE(line, "jump ack") << "the application was started";
            if (line.starts_with("page ")) {
                pages.push_back(line);
            }
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i], "page " + std::to_string(i) + " ack");
        }
        EXPECT_GE(pages.size(), 10u);
        EXPECT_LT(pages.size(), 64u);
        const std::string said = ReadText(dir.Path("err"));
        EXPECT_TRUE(
            Contains(said, "interrupted after " + std::to_string(pages.size()) +
                               " of 64 pages: the target stays in its bootloader; upload again"))
            << said;
    }
}

// A line that takes no data leaves the host in a write; Ctrl-C still ends the run at once and
// releases the port, whether the line froze before the wake-up or in the middle of the pages.
TEST(Interrupt, CtrlCOnAFrozenLineActsWithinASecond) {
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        std::vector<std::string> command;
    } cases[] = {
        {"check, frozen from the start", {"--frozen"}, {"check"}},
        {"upload, frozen at page 3", {"--freeze-after", "5"}, {"upload", "app.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.Write("app.bin", SeededBytes(kImageBytes, 9));
        VirtualTarget target(c.targetArgs);
        std::vector<std::string> argv = {"/usr/bin/env", "-C", dir.Path(), test_paths::CliExe()};
        argv.insert(argv.end(), c.command.begin(), c.command.end());
        argv.insert(argv.end(), {"-q", "-P", target.Device()});
        pid_t cli = -1;
        ASSERT_EQ(SpawnProcess(argv, dir.Path("out"), dir.Path("err"), &cli), 0);
        ASSERT_TRUE(WaitForLogLine(target, "freeze"));
        std::this_thread::sleep_for(kStuckFor);
        kill(cli, SIGINT);
        const Clock::time_point sent = Clock::now();
        const std::optional<int> status = WaitForExit(cli, kWaitLimit);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
        ASSERT_TRUE(status) << "still running after the signal";
        std::printf("%s: Ctrl-C took %lld ms\n", c.name, static_cast<long long>(took.count()));
        EXPECT_LT(took, kInterruptLimit);
        EXPECT_EQ(ExitCodeOf(*status), 130) << ReadText(dir.Path("err"));
        EXPECT_TRUE(PortIsFree(target.Device()));
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_FALSE(HasLine(target.LogLines(), "jump ack"));
    }
}

}  // namespace
