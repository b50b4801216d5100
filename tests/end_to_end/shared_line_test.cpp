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

// The image a run uploads and the application the boards hold before it, both in `dir`.
struct LineFiles {
    explicit LineFiles(uint32_t seed)
        : program(WithoutEscape(SeededBytes(kProgramBytes, seed))),
          application(WithoutEscape(SeededBytes(kProgramBytes, seed + 1))),
          image(dir.Write("fw.bin", program)),
          before(dir.Write("application.bin", application)) {}
    ScratchDir dir;
    Bytes program;
    Bytes application;
    std::string image;
    std::string before;
};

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
        const LineFiles files(11);
        const auto& [dir, program, application, image, before] = files;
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

// A board left in its bootloader (its page 0 erased by an upload cut short) answers whatever
// comes on its line. Before waking the host asks with one plain 'I' whether a bootloader is
// awake there: the board addressed goes on without a wake-up; any other stops the line with
// its name, nothing woken and nothing written, the addresses after it left out.
TEST(SharedLine, ABoardStrandedInItsBootloaderIsNamedAndTheLineWaitsForIt) {
    const struct {
        const char* name;
        std::vector<std::string> strandedArgs;  // board 7's, besides --address 7
        std::string addresses;
        int exitCode;
        std::vector<std::string> says;
    } cases[] = {
        {"ours, another board addressed",
         {"--protocol", "2"},
         "3,5",
         1,
         {"Another board is awake on the line!",
          "@7 (mega8, bootloader 2.01) is already in its bootloader on this line and would take "
          "what is meant for @3: nothing was woken",
          "not started: @7 (mega8, bootloader 2.01) is awake in its bootloader on this line"}},
        {"one without our tag",
         {},
         "3",
         1,
         {"a bootloader (mega8, bootloader 1.02) that does not say its board address answered "
          "before the wake-up on this line"}},
        {"ours, and the board addressed", {"--protocol", "2"}, "7", 0, {"File upload OK!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LineFiles files(21);
        const auto& [dir, program, application, image, before] = files;
        std::vector<std::unique_ptr<VirtualTarget>> boards;
        std::vector<std::string> devices;
        for (const unsigned address : {3u, 5u}) {
            boards.push_back(std::make_unique<VirtualTarget>(std::vector<std::string>{
                "--protocol", "2", "--address", std::to_string(address), "--flash-in", before}));
            devices.push_back(boards.back()->Device());
        }
        std::vector<std::string> strandedArgs = {"--address", "7", "--no-application"};
        strandedArgs.insert(strandedArgs.end(), c.strandedArgs.begin(), c.strandedArgs.end());
        VirtualTarget stranded(strandedArgs);
        devices.push_back(stranded.Device());
        SharedLine line(devices);
        ASSERT_FALSE(line.Device().empty());
        const ProcessResult run =
            RunCli({"upload", image, "-a", c.addresses}, line.Device(), dir.Path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        for (const std::string& part : c.says) {
            EXPECT_TRUE(Contains(run.out + run.err, part)) << run.out << run.err;
        }
        for (auto& board : boards) {
            EXPECT_EQ(board->Stop(), 0) << board->Stderr();
            EXPECT_TRUE(board->LogLines().empty()) << "woken: " << board->LogLines().front();
            EXPECT_TRUE(FlashHolds(board->Flash(), application)) << "its application is gone";
        }
        EXPECT_EQ(stranded.Stop(), 0) << stranded.Stderr();
        EXPECT_EQ(static_cast<bool>(FlashHolds(stranded.Flash(), program)), c.exitCode == 0)
            << "written only when it was the board addressed";
    }
}

}  // namespace
