// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "host_line.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kNoReplyWait(300);
constexpr size_t kPageSize = 64;
constexpr size_t kDebugBytes = 10;

const Bytes kIdentify = Frame(frame::kIdentify, {0});
const Bytes kInfo = Frame(REPLY_INFO, {0x62, 102, 0});
const Bytes kAck = Frame(REPLY_ACK);
const Bytes kNak = Frame(REPLY_NAK);
const Bytes kDamagedAck = {frame::kStart, REPLY_ACK, 0, REPLY_ACK + 1};
const Bytes kFollowUp = Frame(frame::kFollowUp);
const Bytes kJump = Frame(frame::kJump);
const Bytes kDebugRequest(std::begin(frame::kDebugRequest), std::end(frame::kDebugRequest));

// Pages with no start byte in them: what follows a dropped frame's start finds no new frame.
Bytes PageData(uint8_t seed) {
    Bytes page(kPageSize);
    for (size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<uint8_t>(0x80 | ((seed * 5 + i) & 0x7F));
    }
    return page;
}

Bytes PageFrame(uint8_t seed) {
    return Frame(frame::kWritePage, PageData(seed));
}

Bytes FlashPage(const Bytes& flash, size_t index) {
    return Bytes(flash.begin() + static_cast<ptrdiff_t>(index * kPageSize),
                 flash.begin() + static_cast<ptrdiff_t>((index + 1) * kPageSize));
}

std::vector<std::string> PageLines(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                 [](const std::string& line) { return line.starts_with("page "); });
    return lines;
}

struct Step {
    Bytes frame;  // none: a pause
    Bytes reply;
};

// `bytes` and a 'J' behind them in one write, as a host that sends them without a pause.
Bytes JumpRightAfter(Bytes bytes) {
    bytes.insert(bytes.end(), kJump.begin(), kJump.end());
    return bytes;
}

// Each frame goes as soon as the reply before it is whole, as a host sends it: a pause after
// the last page would end its clean end. Only a frame without a reply is waited out.
void Play(HostLine& line, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        line.Write(step.frame);
        EXPECT_EQ(line.Read(std::max<size_t>(step.reply.size(), 1), kNoReplyWait), step.reply);
    }
}

TEST(TargetSession, PagesCountFromZeroAtEachIdentifyAndNoneBeforeOne) {
    VirtualTarget target;
    HostLine line(target.Device());
    line.WakeUp(WakeKeyword());
    Play(line, {{kIdentify, kInfo},
                {PageFrame(1), kAck},
                {PageFrame(2), kAck},
                {kIdentify, kInfo},
                {PageFrame(3), kAck},
                {kFollowUp, kAck},
                {PageFrame(4), kAck},
                {kJump, kAck}});
    line.Close();
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    const Bytes flash = target.Flash();
    EXPECT_EQ(FlashPage(flash, 0), PageData(3));
    EXPECT_EQ(FlashPage(flash, 1), PageData(4));
    EXPECT_EQ(PageLines(target.LogLines()),
              (std::vector<std::string>{"page 0 ack", "page 1 ack", "page 0 ack", "page 1 ack"}));
}

// What a jump does after each way a session can end: it starts the application only after
// pages that ended in an ACKed page (or with none at all); otherwise page 0 stays erased and
// the board stays in its bootloader, where it answers a host whatever wake-up it sent.
TEST(TargetSession, AJumpStartsTheApplicationOnlyWhenThePagesEndedCleanly) {
    const Bytes debugBlock = TargetDebugBlock(kDebugBytes);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<Step> steps;
        Bytes jumpReply;
        bool pageZeroWritten;
        int exitCode = 0;  // 3: the target saw the host break the protocol
    } cases[] = {
        {"a whole upload",
         {},
         {{kIdentify, kInfo}, {PageFrame(1), kAck}, {PageFrame(2), kAck}},
         kAck,
         true},
        {"a check: identify, no pages", {}, {{kIdentify, kInfo}}, kAck, false},
        {"a dump: no identify, no pages", {}, {{kDebugRequest, debugBlock}}, kAck, false},
        {"a damaged reply made good by the follow-up at once",
         {"--corrupt", "3"},
         {{kIdentify, kInfo}, {PageFrame(1), kAck}, {PageFrame(2), kDamagedAck}, {kFollowUp, kAck}},
         kAck,
         true},
        {"a lost reply: its follow-up comes after the host's wait, past the stall limit",
         {"--lose-reply", "3"},
         {{kIdentify, kInfo}, {PageFrame(1), kAck}, {PageFrame(2), {}}, {kFollowUp, kAck}},
         kNak,
         false},
        {"pages, then a wake-up right before the jump: the debug flow without its Start",
         {},
         {{kIdentify, kInfo},
          {PageFrame(1), kAck},
          {PageFrame(2), kAck},
          {JumpRightAfter(WakeKeyword()), kNak}},
         kNak,
         false},
        {"pages, then the first four bytes of a debug request and the jump",
         {},
         {{kIdentify, kInfo},
          {PageFrame(1), kAck},
          {PageFrame(2), kAck},
          {JumpRightAfter(Bytes(kDebugRequest.begin(), kDebugRequest.begin() + 4)), kNak}},
         kNak,
         false,
         3},
        {"pages, then a stray byte and the jump",
         {},
         {{kIdentify, kInfo},
          {PageFrame(1), kAck},
          {PageFrame(2), kAck},
          {JumpRightAfter({0x55}), kNak}},
         kNak,
         false},
        {"pages, then a pause past the stall limit",
         {},
         {{kIdentify, kInfo}, {PageFrame(1), kAck}, {PageFrame(2), kAck}, {{}, {}}},
         kNak,
         false},
        {"pages, then a dump",
         {},
         {{kIdentify, kInfo},
          {PageFrame(1), kAck},
          {PageFrame(2), kAck},
          {kDebugRequest, debugBlock}},
         kNak,
         false},
        {"pages, then a check",
         {},
         {{kIdentify, kInfo}, {PageFrame(1), kAck}, {PageFrame(2), kAck}, {kIdentify, kInfo}},
         kNak,
         false},
        {"the last page refused",
         {"--bad-page", "1"},
         {{kIdentify, kInfo}, {PageFrame(1), kAck}, {PageFrame(2), kNak}, {PageFrame(2), kNak}},
         kNak,
         false},
        {"pages, then a frame with a bad checksum",
         {"--bad-frame", "nak", "--garble", "4"},
         {{kIdentify, kInfo}, {PageFrame(1), kAck}, {PageFrame(2), kAck}, {PageFrame(3), kNak}},
         kNak,
         false},
        {"no application: a check", {"--no-application"}, {{kIdentify, kInfo}}, kNak, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--debug-size", std::to_string(kDebugBytes)});
        VirtualTarget target(args);
        HostLine line(target.Device());
        line.WakeUp(WakeKeyword());
        Play(line, c.steps);
        Play(line, {{kJump, c.jumpReply}});
        const bool started = c.jumpReply == kAck;
        // A wake-up for another board: the application ignores it, a bootloader does not.
        line.WakeUp(WakeAddressed(9));
        Play(line, {{kIdentify, started ? Bytes{} : kInfo}});
        line.Close();
        EXPECT_EQ(target.Stop(), c.exitCode) << target.Stderr();
        const Bytes pageZero = FlashPage(target.Flash(), 0);
        EXPECT_EQ(pageZero, c.pageZeroWritten ? PageData(1) : Bytes(kPageSize, 0xFF));
        EXPECT_EQ(HasLine(target.LogLines(), "jump ack"), started);
    }
}

TEST(TargetSession, TheFlashToStartFromDecidesWhetherThereIsAnApplication) {
    ScratchDir dir;
    Bytes application(3 * kPageSize);
    for (size_t i = 0; i < application.size(); ++i) {
        application[i] = static_cast<uint8_t>(i * 3);
    }
    Bytes withoutResetVector = application;
    withoutResetVector[0] = 0xFF;
    withoutResetVector[1] = 0xFF;
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool inItsBootloader;
        Bytes flashAfter;
    } cases[] = {
        {"an application", {"--flash-in", dir.Write("app.bin", application)}, false, application},
        {"its first word erased",
         {"--flash-in", dir.Write("erased.bin", withoutResetVector)},
         true,
         withoutResetVector},
        {"an application, page 0 erased",
         {"--flash-in", dir.Path("app.bin"), "--no-application"},
         true,
         [&] {
             Bytes erased = application;
             std::fill_n(erased.begin(), kPageSize, 0xFF);
             return erased;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.args);
        HostLine line(target.Device());
        // No wake-up: only a board that sits in its bootloader answers.
        Play(line, {{kIdentify, c.inItsBootloader ? kInfo : Bytes{}}});
        line.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const Bytes flash = target.Flash();
        EXPECT_EQ(Bytes(flash.begin(), flash.begin() + static_cast<ptrdiff_t>(c.flashAfter.size())),
                  c.flashAfter);
        EXPECT_TRUE(std::all_of(flash.begin() + static_cast<ptrdiff_t>(c.flashAfter.size()),
                                flash.end(), [](uint8_t byte) { return byte == 0xFF; }));
    }
}

// A frame may pause between its bytes up to the firmware's 200 ms; a longer pause drops it
// unanswered, and the follow-up that the host sends then gets a NAK, not the page before's ACK.
TEST(TargetSession, AFrameThatStallsIsDroppedAndItsFollowUpRefused) {
    VirtualTarget target;
    HostLine line(target.Device());
    line.WakeUp(WakeKeyword());
    Play(line, {{kIdentify, kInfo}, {PageFrame(1), kAck}});

    const Bytes page = PageFrame(2);
    for (size_t at = 0; at < page.size(); at += 17) {
        line.Write(Bytes(page.begin() + static_cast<ptrdiff_t>(at),
                         page.begin() + static_cast<ptrdiff_t>(std::min(at + 17, page.size()))));
        std::this_thread::sleep_for(milliseconds(40));
    }
    EXPECT_EQ(line.Read(kAck.size() + 1, kNoReplyWait), kAck) << "pauses of 40 ms are fine";

    const Bytes stalled = PageFrame(3);
    line.Write(Bytes(stalled.begin(), stalled.begin() + 30));
    std::this_thread::sleep_for(milliseconds(600));
    line.Write(Bytes(stalled.begin() + 30, stalled.end()));
    EXPECT_TRUE(line.Read(1, kNoReplyWait).empty()) << "a frame stalled for 600 ms";
    Play(line, {{kFollowUp, kNak}, {PageFrame(3), kAck}, {kJump, kAck}});
    line.Close();
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const std::vector<std::string> log = target.LogLines();
    EXPECT_TRUE(HasLine(log, "stall after 30 bytes"));
    EXPECT_EQ(PageLines(log), (std::vector<std::string>{"page 0 ack", "page 1 ack", "page 2 ack"}));
    EXPECT_EQ(FlashPage(target.Flash(), 2), PageData(3));
}

}  // namespace
