// SPDX-License-Identifier: MIT
// A half-duplex line whose adapter hands every byte sent back to the host: the host reads its
// own frames back before each reply, finds that out by itself or is told (--echo), and takes
// an echo that comes back changed for a collision on the bus.
#include <gtest/gtest.h>

#include <memory>

#include "chain_run.h"
#include "support/scratch_dir.h"
#include "support/shared_line.h"
#include "support/virtual_target.h"

namespace {

constexpr size_t kImageBytes = 640;  // 10 pages of a mega8
constexpr char kCollision[] = "collision on the bus";

std::string Output(const ChainRun& run) {
    return run.cli.out + run.cli.err;
}

TEST(HalfDuplex, CheckAndUploadOverALineThatHearsItself) {
    const struct {
        const char* name;
        std::vector<std::string> target;
        std::vector<std::string> command;
        const char* said;  // in the CLI's output
    } cases[] = {
        {"check, the echo found out", {"--echo"}, {"check"}, "Target check OK!"},
        {"check, --echo", {"--echo"}, {"check", "--echo"}, "Target check OK!"},
        {"upload, protocol 1, the echo found out", {"--echo"}, {"upload", "fw.bin"},
         "File upload OK!"},
        {"upload, protocol 1, --echo", {"--echo"}, {"upload", "fw.bin", "--echo"},
         "File upload OK!"},
        {"upload, protocol 2 with two pages in flight offered",
         {"--echo", "--protocol", "2"},
         {"upload", "fw.bin"},
         "verified"},
        // Paced: a second page in flight would meet the first one's reply on the bus.
        {"upload, protocol 2 at 9600, --echo",
         {"--echo", "--protocol", "2", "--real-time"},
         {"upload", "fw.bin", "--echo", "--frame-baud", "9600", "-v"},
         "verified"},
        // Before a frame has come back, what comes back of the wake-up may be an echoing
        // application's: the changed byte is said, but not yet as a collision for certain.
        {"upload, protocol 2, a changed byte in the wake-up's echo",
         {"--echo", "--protocol", "2", "--echo-collision", "3"},
         {"upload", "fw.bin", "-v"},
         "the line hands back no echo, or another sender collided on the bus"},
        {"upload, protocol 2, a collision in a page's echo",
         {"--echo", "--protocol", "2", "--echo-collision", "60"},
         {"upload", "fw.bin", "-v"},
         kCollision},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Bytes image = SeededBytes(kImageBytes, 7);
        dir.Write("fw.bin", image);
        const ChainRun run = RunChain(c.target, c.command, dir.Path());
        EXPECT_EQ(run.cli.exitCode, 0) << Output(run);
        EXPECT_TRUE(Contains(Output(run), c.said)) << Output(run);
        if (c.said != kCollision) {
            EXPECT_FALSE(Contains(Output(run), kCollision)) << Output(run);
        }
        EXPECT_EQ(run.targetExit, 0) << run.targetStderr;
        EXPECT_TRUE(run.portFree);
        if (c.command[0] == std::string("upload")) {
            EXPECT_TRUE(FlashHolds(run.flash, image));
        }
    }
}

// A page whose echo collided cannot be proven written with the frames every bootloader
// takes: the upload ends unconfirmed without starting the application, and the board, still
// in its bootloader, takes the next upload.
TEST(HalfDuplex, ACollisionWithProtocol1EndsUnconfirmedAndTheNextUploadGoesThrough) {
    ScratchDir dir;
    const Bytes image = SeededBytes(kImageBytes, 8);
    dir.Write("fw.bin", image);
    VirtualTarget board({"--echo", "--echo-collision", "300"});
    const ProcessResult first = RunCli({"upload", "fw.bin", "-v"}, board.Device(), dir.Path());
    EXPECT_NE(first.exitCode, 0);
    EXPECT_TRUE(Contains(first.out + first.err, kCollision)) << first.out << first.err;
    EXPECT_TRUE(Contains(first.out + first.err, "File upload not confirmed!"));
    const ProcessResult again = RunCli({"upload", "fw.bin"}, board.Device(), dir.Path());
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(board.Stop(), 0) << board.Stderr();
    EXPECT_TRUE(FlashHolds(board.Flash(), image));
}

TEST(HalfDuplex, EchoAskedForOnALineThatDoesNotHearItselfIsSaid) {
    ScratchDir dir;
    const ChainRun run = RunChain({}, {"check", "--echo"}, dir.Path());
    EXPECT_NE(run.cli.exitCode, 0);
    EXPECT_TRUE(Contains(Output(run), "hands back no echo")) << Output(run);
    EXPECT_TRUE(run.portFree);
}

// Two boards on one half-duplex bus: each answers only its own address, and the host sends
// the same bytes as on a full-duplex line.
TEST(HalfDuplex, TwoAddressesOnASharedLineSendWhatAFullDuplexLineCarries) {
    std::vector<RateSpan> traffic[2];
    for (const bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "half duplex" : "full duplex");
        ScratchDir dir;
        const Bytes image = SeededBytes(kImageBytes, 9);
        const std::string path = dir.Write("fw.bin", image);
        std::vector<std::unique_ptr<VirtualTarget>> boards;
        std::vector<std::string> devices;
        for (const char* address : {"1", "2"}) {
            boards.push_back(std::make_unique<VirtualTarget>(
                std::vector<std::string>{"--address", address, "--protocol", "2"}));
            devices.push_back(boards.back()->Device());
        }
        SharedLine line(devices, echo);
        ASSERT_FALSE(line.Device().empty());
        const ProcessResult run =
            RunCli({"upload", path, "-a", "1-2", "--frame-baud", "9600"}, line.Device(),
                   dir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        for (auto& board : boards) {
            EXPECT_EQ(board->Stop(), 0) << board->Stderr();
            EXPECT_TRUE(FlashHolds(board->Flash(), image));
        }
        traffic[echo ? 1 : 0] = line.HostTraffic();
    }
    EXPECT_EQ(traffic[0], traffic[1]);
}

}  // namespace
