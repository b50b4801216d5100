#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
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
        EXPECT_TRUE(Contains(said, "interrupted after page " + std::to_string(pages.size()) +
                                       " of 64: the target stays in its bootloader; upload again"))
            << said;
    }
}

}  // namespace
