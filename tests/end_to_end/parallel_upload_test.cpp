// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "chain_run.h"
#include "support/hex_records.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

constexpr size_t kProgramBytes = 2048;
constexpr size_t kRounds = 50;
// Five rounds at a time: ten uploads in flight from the one folder.
constexpr size_t kRoundsAtOnce = 5;

// Uploads `files` (paths relative to `dir`, where each CLI runs) to one fresh target each, all
// at once; the exit code and flash of each.
std::vector<std::pair<int, Bytes>> UploadAtOnce(const std::string& dir,
                                                const std::vector<std::string>& files) {
    std::vector<std::unique_ptr<VirtualTarget>> targets;
    for (size_t i = 0; i < files.size(); ++i) {
        targets.push_back(std::make_unique<VirtualTarget>());
    }
    std::vector<std::pair<int, Bytes>> results(files.size());
    RunConcurrently(files.size(), files.size(), [&](size_t i) {
        results[i].first = RunCli({"upload", files[i], "-q"}, targets[i]->Device(), dir).exitCode;
    });
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(targets[i]->Stop(), 0) << targets[i]->Stderr();
        results[i].second = targets[i]->Flash();
    }
    return results;
}

TEST(ParallelUploads, TwoHexFilesFromOneFolderNeverSwap) {
    ScratchDir dir;
    const Bytes programA = SeededBytes(kProgramBytes, 1);
    const Bytes programB = SeededBytes(kProgramBytes, 2);
    dir.Write("a.hex", HexText(programA));
    dir.Write("b.hex", HexText(programB));
    std::mutex lock;
    unsigned swapped = 0;
    RunConcurrently(kRounds, kRoundsAtOnce, [&](size_t round) {
        const auto results = UploadAtOnce(dir.Path(), {"a.hex", "b.hex"});
        const std::lock_guard<std::mutex> guard(lock);
        for (const auto& [exitCode, flash] : results) {
            EXPECT_EQ(exitCode, 0) << "round " << round;
        }
        const bool right =
            FlashHolds(results[0].second, programA) && FlashHolds(results[1].second, programB);
        EXPECT_TRUE(right) << "round " << round << ": a board got the other's firmware";
        swapped += right ? 0 : 1;
    });
    EXPECT_EQ(swapped, 0u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.hex", "b.hex"})) << "nothing left behind";
}

TEST(ParallelUploads, FourUploadsOfOneFileAtOnceAllSucceed) {
    ScratchDir dir;
    const Bytes program = SeededBytes(kProgramBytes, 3);
    dir.Write("app.hex", HexText(program));
    const auto results = UploadAtOnce(dir.Path(), {"app.hex", "app.hex", "app.hex", "app.hex"});
    for (const auto& [exitCode, flash] : results) {
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(FlashHolds(flash, program));
    }
}

}  // namespace
