// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>

#include "chain_run.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/shared_line.h"
#include "support/virtual_target.h"

namespace {

constexpr unsigned kBoards = 8;
constexpr unsigned kTroubled = 3;
constexpr size_t kProgramBytes = 640;  // 10 pages of a mega8

// Bytes without ESC (0x1B): the boards asleep on the line hear every byte, and ESC 'u' and
// three digits inside an image would wake one of them.
Bytes WithoutEscape(Bytes bytes) {
    for (uint8_t& byte : bytes) {
        if (byte == 0x1B) {
            byte = 0x1C;
        }
    }
    return bytes;
}

// Eight boards on one line, each with an application in place; board 3 goes wrong after its
// wake-up. It stays in its bootloader, where it answers whatever comes next on the line: the
// boards after it must not be woken, so they keep their applications.
TEST(SharedLine, AfterABoardThatMayStillBeAwakeTheRestOfItsLineIsNotStarted) {
    const struct {
        const char* name;
        std::vector<std::string> troubledArgs;
    } cases[] = {
        {"board 3 refuses its pages after the first", {"--bad-page", "1"}},
        {"board 3's bootloader dead after its wake-up", {"--silent"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Bytes program = WithoutEscape(SeededBytes(kProgramBytes, 11));
        const Bytes application = WithoutEscape(SeededBytes(kProgramBytes, 12));
        const std::string image = dir.Write("fw.bin", program);
        const std::string before = dir.Write("application.bin", application);
        std::vector<std::unique_ptr<VirtualTarget>> boards;
        std::vector<std::string> devices;
        for (unsigned address = 1; address <= kBoards; ++address) {
            std::vector<std::string> args = {"--address", std::to_string(address), "--flash-in",
                                             before};
            if (address == kTroubled) {
                args.insert(args.end(), c.troubledArgs.begin(), c.troubledArgs.end());
            }
            boards.push_back(std::make_unique<VirtualTarget>(args));
            devices.push_back(boards.back()->Device());
        }
        SharedLine line(devices);
        ASSERT_FALSE(line.Device().empty());
        const ProcessResult run = RunCli({"upload", image, "-a", "1-" + std::to_string(kBoards)},
                                         line.Device(), dir.Path());
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out + run.err,
                             "not started: @3 may still be in its bootloader "
                             "on this line"))
            << run.out << run.err;

        for (unsigned address = 1; address <= kBoards; ++address) {
            SCOPED_TRACE("board " + std::to_string(address));
            VirtualTarget& board = *boards[address - 1];
            EXPECT_EQ(board.Stop(), 0) << board.Stderr();
            const std::vector<std::string> log = board.LogLines();
            if (address < kTroubled) {
                EXPECT_TRUE(FlashHolds(board.Flash(), program));
                EXPECT_TRUE(HasLine(log, "jump ack"));
            } else if (address == kTroubled) {
                EXPECT_FALSE(HasLine(log, "jump ack")) << "its application was started";
            } else {
                EXPECT_TRUE(log.empty()) << "woken or written: " << log.front();
                EXPECT_TRUE(FlashHolds(board.Flash(), application)) << "its application is gone";
            }
        }
    }
}

}  // namespace
