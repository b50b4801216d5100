// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "chain_run.h"
#include "support/child_process.h"
#include "support/paths.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageBytes = 2048;  // 32 pages of a mega8, about 3 s at the line's pace
constexpr size_t kImagePages = 32;
constexpr size_t kLinesRead = 3;
constexpr auto kWaitLimit = std::chrono::seconds(30);
constexpr int kPollMs = 100;

size_t CountPages(const std::vector<std::string>& log) {
    return static_cast<size_t>(std::count_if(
        log.begin(), log.end(), [](const std::string& line) { return line.starts_with("page "); }));
}

// Reads from `fd` until `lines` line ends have come, the writer closed, or the limit passed.
size_t ReadLines(int fd, size_t lines) {
    const Clock::time_point end = Clock::now() + kWaitLimit;
    size_t seen = 0;
    char buffer[256];
    while (seen < lines && Clock::now() < end) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, kPollMs) <= 0) {
            continue;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        seen += static_cast<size_t>(std::count(buffer, buffer + got, '\n'));
    }
    return seen;
}

// `zentrik-cli upload ... | head -n 3`: the reader leaves after three lines, while pages are
// still on their way. The upload must not die with the pipe: every page lands, the
// application is started and the port is released, as if the output had been read.
TEST(ClosedOutput, AReaderThatLeavesDoesNotStopTheUpload) {
    struct Case {
        const char* name;
        bool stderrToo;  // `2>&1 | head`
    };
    for (const Case& test : {Case{"stdout", false}, Case{"stdout and stderr", true}}) {
        SCOPED_TRACE(test.name);
        ScratchDir dir;
        const Bytes image = SeededBytes(kImageBytes, 17);
        const std::string imagePath = dir.Write("app.bin", image);
        const std::string pipe = dir.Path("pipe");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        // Open before the writer, so its open does not wait; blocking reads from here on.
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);

        VirtualTarget target({"--real-time"});
        pid_t cli = -1;
        ASSERT_EQ(SpawnProcess({test_paths::CliExe(), "upload", imagePath, "-P", target.Device()},
                               pipe, test.stderrToo ? pipe : dir.Path("err"), &cli),
                  0);
        EXPECT_EQ(ReadLines(reader, kLinesRead), kLinesRead);
        close(reader);
        const size_t pagesAtClose = CountPages(target.LogLines());

        const std::optional<int> status = WaitForExit(cli, kWaitLimit);
        ASSERT_TRUE(status) << "still running long after its reader left";
        EXPECT_EQ(ExitCodeOf(*status), 0) << "wait status " << *status;
        EXPECT_TRUE(PortIsFree(target.Device()));
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const std::vector<std::string> log = target.LogLines();
        EXPECT_LT(pagesAtClose, kImagePages) << "the reader left only after the upload";
        EXPECT_EQ(CountPages(log), kImagePages);
        EXPECT_TRUE(HasLine(log, "jump ack"));
        EXPECT_TRUE(FlashHolds(target.Flash(), image));
    }
}

}  // namespace
