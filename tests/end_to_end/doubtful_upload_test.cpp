// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>

#include "chain_run.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

constexpr size_t kImageBytes = 1024;  // 16 pages of a mega8
constexpr size_t kPageBytes = 64;

bool PageZeroErased(const Bytes& flash) {
    return flash.size() >= kPageBytes && std::all_of(flash.begin(), flash.begin() + kPageBytes,
                                                     [](uint8_t byte) { return byte == 0xFF; });
}

// An upload that lost a page on the line starts nothing: the board stays in its bootloader
// with page 0 erased, a check or a dump finds it there and cannot start the half image, and
// only a whole upload starts an application again.
TEST(DoubtfulUpload, TheBoardStaysInItsBootloaderUntilAWholeUploadLands) {
    ScratchDir dir;
    const Bytes image = SeededBytes(kImageBytes, 5);
    const std::string path = dir.Write("app.bin", image);
    // Frame 3 is the upload's second page; later runs count on from there and meet no fault.
    VirtualTarget target({"--lose-frame", "3", "--stray", "01"});
    const struct {
        const char* name;
        std::vector<std::string> command;
        int exitCode;
        const char* says;
        bool started;
    } steps[] = {
        {"the upload that lost a page", {"upload", path}, 1, "File upload not confirmed!", false},
        {"a check", {"check"}, 1, "mega8", false},
        {"a dump", {"dump", "-o", dir.Path("debug.bin")}, 1, "", false},
        {"the upload again", {"upload", path}, 0, "File upload OK!", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const ProcessResult run = RunCli(step.command, target.Device(), dir.Path());
        EXPECT_EQ(run.exitCode, step.exitCode) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out + run.err, step.says)) << run.out << run.err;
        EXPECT_EQ(HasLine(target.LogLines(), "jump ack"), step.started);
    }
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(FlashHolds(target.Flash(), image));

    // The same board stopped after the first three steps keeps page 0 erased.
    VirtualTarget cut({"--lose-frame", "3", "--stray", "01"});
    for (const auto& step : steps) {
        if (step.started) {
            break;
        }
        RunCli(step.command, cut.Device(), dir.Path());
    }
    EXPECT_EQ(cut.Stop(), 0) << cut.Stderr();
    EXPECT_TRUE(PageZeroErased(cut.Flash()));
    EXPECT_FALSE(HasLine(cut.LogLines(), "jump ack"));
}

}  // namespace
