#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "chain_run.h"
#include "support/scratch_dir.h"

namespace {

// A line that drops or damages about one byte in a thousand, both ways: most uploads meet a
// few such bytes, so every way of recovering, and of failing, comes up in a few hundred runs.
constexpr const char* kLineErrors = "0.001";
constexpr size_t kImageBytes = 4096;
constexpr uint32_t kSeeds = 200;
// The runs spend most of their time waiting out the host's 1 s reply time-out: many at once.
constexpr size_t kRunsAtOnce = 48;
constexpr double kRunLimitSeconds = 90;

struct Tally {
    unsigned success = 0;
    unsigned uncertain = 0;
    unsigned failed = 0;
    unsigned wrongSuccess = 0;    // a success whose flash is not the image: must stay 0
    unsigned wrongUncertain = 0;  // what the warnings were right to doubt
};

// Each bootloader answer to a damaged frame, seeded runs of one 4 KiB upload through a noisy
// line: a run that ends in success has written the image exactly, and the run table is printed.
TEST(NoisyLine, NoUploadThroughItReportsAWrongFlashAsSuccess) {
    ScratchDir dir;
    const Bytes image = SeededBytes(kImageBytes, 2024);
    const std::string path = dir.Write("noisy.bin", image);
    std::printf("noisy line, --line-errors %s, %u seeded runs of a %zu-byte upload each:\n",
                kLineErrors, kSeeds, kImageBytes);
    std::printf("  %-10s %8s %10s %8s %22s %24s %8s\n", "bad frame", "success", "uncertain",
                "failed", "flash wrong, success", "flash wrong, uncertain", "wall s");
    for (const char* mode : {"drop", "nak"}) {
        SCOPED_TRACE(mode);
        Tally tally;
        std::mutex lock;
        const auto start = std::chrono::steady_clock::now();
        RunConcurrently(kSeeds, kRunsAtOnce, [&](size_t index) {
            const std::string seed = std::to_string(index + 1);
            const ChainRun run =
                RunChain({"--bad-frame", mode, "--line-errors", kLineErrors, "--line-seed", seed},
                         {"upload", path, "-q"}, dir.Path(), kRunLimitSeconds);
            const bool exact = FlashHolds(run.flash, image);
            const std::lock_guard<std::mutex> guard(lock);
            EXPECT_EQ(run.targetExit, 0) << "seed " << seed << ": " << run.targetStderr;
            EXPECT_LT(run.cli.seconds, kRunLimitSeconds) << "seed " << seed;
            if (run.cli.exitCode == 0) {
                ++tally.success;
                tally.wrongSuccess += exact ? 0 : 1;
                EXPECT_TRUE(exact) << "seed " << seed << ": a wrong flash reported as success";
            } else if (Contains(run.cli.err, "File upload not confirmed!")) {
                ++tally.uncertain;
                tally.wrongUncertain += exact ? 0 : 1;
                EXPECT_EQ(run.cli.exitCode, 1) << "seed " << seed;
            } else {
                ++tally.failed;
                EXPECT_EQ(run.cli.exitCode, 1) << "seed " << seed << ": " << run.cli.err;
            }
        });
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        std::printf("  %-10s %8u %10u %8u %22u %24u %8.1f\n", mode, tally.success, tally.uncertain,
                    tally.failed, tally.wrongSuccess, tally.wrongUncertain, wall.count());
        std::fflush(stdout);
        EXPECT_EQ(tally.success + tally.uncertain + tally.failed, kSeeds);
        EXPECT_EQ(tally.wrongSuccess, 0u);
        // The line must really have been noisy, and not so noisy that nothing gets through.
        EXPECT_GT(tally.success, 0u);
        EXPECT_GT(tally.uncertain + tally.failed, 0u);
    }
}

}  // namespace
