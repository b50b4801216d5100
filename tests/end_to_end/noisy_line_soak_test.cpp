// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "chain_run.h"
#include "support/scratch_dir.h"

namespace {

// A line that drops or damages about one byte in a thousand, both ways: most uploads meet a
// few such bytes, so every way of recovering, and of failing, comes up in a few hundred runs.
constexpr const char* kLineErrors = "0.001";
// A line that loses about one frame in a hundred, with stray bytes from a start byte on in its
// place: about every other upload loses one.
constexpr const char* kLostFrames = "0.01";
constexpr size_t kImageBytes = 4096;
constexpr size_t kPageBytes = 64;
constexpr uint32_t kSeeds = 200;
// The runs spend most of their time waiting out the host's 1 s reply time-out: many at once.
constexpr size_t kRunsAtOnce = 48;
constexpr double kRunLimitSeconds = 90;

struct Line {
    const char* name;
    std::vector<std::string> args;
};

const Line kLines[] = {
    {"bytes, bad frames dropped", {"--bad-frame", "drop", "--line-errors", kLineErrors}},
    {"bytes, bad frames refused", {"--bad-frame", "nak", "--line-errors", kLineErrors}},
    {"frames lost, stray bytes", {"--lose-frames", kLostFrames}},
};

struct Tally {
    unsigned success = 0;
    unsigned uncertain = 0;
    unsigned failed = 0;
    unsigned wrongSuccess = 0;    // a success whose flash is not the image: must stay 0
    unsigned wrongUncertain = 0;  // what the warnings were right to doubt, page 0 aside
    unsigned startedWrong = 0;    // an application started on a flash that is not the image
};

// Page 0 stays erased after an upload that does not end in a jump: whether the doubt was
// right shows in the pages after it.
bool HoldsAllButPageZero(const Bytes& flash, const Bytes& image) {
    return flash.size() >= image.size() &&
           std::equal(image.begin() + kPageBytes, image.end(), flash.begin() + kPageBytes);
}

bool Started(const std::vector<std::string>& log) {
    return std::find(log.begin(), log.end(), "jump ack") != log.end();
}

// Seeded runs of one 4 KiB upload through each kind of bad line: a run that ends in success has
// written the image exactly, no application is ever started on anything else, and the figures
// of each line are printed.
TEST(NoisyLine, NoUploadThroughItReportsAWrongFlashAsSuccess) {
    ScratchDir dir;
    const Bytes image = SeededBytes(kImageBytes, 2024);
    const std::string path = dir.Write("noisy.bin", image);
    std::printf(
        "noisy line, %u seeded runs of a %zu-byte upload each (--line-errors %s, "
        "--lose-frames %s):\n",
        kSeeds, kImageBytes, kLineErrors, kLostFrames);
    std::printf("  %-26s %5s %13s %7s %21s %27s %20s %7s\n", "line", "ok", "not confirmed",
                "failed", "flash wrong, success", "pages wrong, not confirmed",
                "started, flash wrong", "wall s");
    for (const Line& line : kLines) {
        SCOPED_TRACE(line.name);
        Tally tally;
        std::mutex lock;
        const auto start = std::chrono::steady_clock::now();
        RunConcurrently(kSeeds, kRunsAtOnce, [&](size_t index) {
            const std::string seed = std::to_string(index + 1);
            std::vector<std::string> args = line.args;
            args.insert(args.end(), {"--line-seed", seed});
            const ChainRun run =
                RunChain(args, {"upload", path, "-q"}, dir.Path(), kRunLimitSeconds);
            const bool exact = FlashHolds(run.flash, image);
            const std::lock_guard<std::mutex> guard(lock);
            EXPECT_EQ(run.targetExit, 0) << "seed " << seed << ": " << run.targetStderr;
            EXPECT_LT(run.cli.seconds, kRunLimitSeconds) << "seed " << seed;
            const bool started = Started(run.log);
            tally.startedWrong += started && !exact ? 1 : 0;
            EXPECT_FALSE(started && !exact) << "seed " << seed << ": started on a wrong flash";
            if (run.cli.exitCode == 0) {
                ++tally.success;
                tally.wrongSuccess += exact ? 0 : 1;
                EXPECT_TRUE(exact) << "seed " << seed << ": a wrong flash reported as success";
            } else if (Contains(run.cli.err, "File upload not confirmed!")) {
                ++tally.uncertain;
                tally.wrongUncertain += HoldsAllButPageZero(run.flash, image) ? 0 : 1;
                EXPECT_EQ(run.cli.exitCode, 1) << "seed " << seed;
            } else {
                ++tally.failed;
                EXPECT_EQ(run.cli.exitCode, 1) << "seed " << seed << ": " << run.cli.err;
            }
        });
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        std::printf("  %-26s %5u %13u %7u %21u %27u %20u %7.1f\n", line.name, tally.success,
                    tally.uncertain, tally.failed, tally.wrongSuccess, tally.wrongUncertain,
                    tally.startedWrong, wall.count());
        std::fflush(stdout);
        EXPECT_EQ(tally.success + tally.uncertain + tally.failed, kSeeds);
        EXPECT_EQ(tally.wrongSuccess, 0u);
        EXPECT_EQ(tally.startedWrong, 0u);
        // The line must really have been bad, and not so bad that nothing gets through.
        EXPECT_GT(tally.success, 0u);
        EXPECT_GT(tally.uncertain + tally.failed, 0u);
    }
}

}  // namespace
