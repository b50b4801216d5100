// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "host_line.h"
#include "support/recorded_lines.h"
#include "support/virtual_target.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kNoReplyWait(300);

const Bytes kIdentify = Frame(frame::kIdentify, {0});
const Bytes kInfo = Frame(REPLY_INFO, {0x62, 102, 0});
const Bytes kAck = Frame(REPLY_ACK);
const Bytes kNak = Frame(REPLY_NAK);
const Bytes kFollowUp = Frame(frame::kFollowUp);
const Bytes kJump = Frame(frame::kJump);
const Bytes kPage = Frame(frame::kWritePage, Page(64, 5));

Bytes WithBadChecksum(Bytes reply) {
    reply.back() = static_cast<uint8_t>(reply.back() + 1);
    return reply;
}

std::vector<std::string> PageLines(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
                 [](const std::string& line) { return line.starts_with("page "); });
    return lines;
}

// Each fault against a script of frames and the replies the host must see; a fault is not
// the host's fault, so every run ends clean.
TEST(TargetFaults, RepliesFollowTheChosenFault) {
    struct Step {
        Bytes frame;
        Bytes reply;
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<Step> steps;
        std::vector<std::string> pages;
    } cases[] = {
        {"first two pages refused",
         {"--nak", "2"},
         {{kIdentify, kInfo}, {kPage, kNak}, {kPage, kNak}, {kPage, kAck}, {kPage, kAck}},
         {"page 0 nak", "page 0 nak", "page 0 ack", "page 1 ack"}},
        {"lost reply to the second frame, the follow-up repeats it",
         {"--lose-reply", "2"},
         {{kIdentify, kInfo}, {kPage, {}}, {kFollowUp, kAck}, {kPage, kAck}},
         {"page 0 ack", "page 1 ack"}},
        {"a refused page repeated by the follow-up",
         {"--nak", "1"},
         {{kIdentify, kInfo}, {kPage, kNak}, {kFollowUp, kNak}, {kPage, kAck}},
         {"page 0 nak", "page 0 ack"}},
        {"corrupted reply, good on the follow-up",
         {"--corrupt", "1"},
         {{kIdentify, WithBadChecksum(kInfo)}, {kFollowUp, kInfo}},
         {}},
        {"page damaged on the line, ignored: the follow-up repeats the identify reply",
         {"--garble", "2"},
         {{kIdentify, kInfo}, {kPage, {}}, {kFollowUp, kInfo}, {kPage, kAck}},
         {"page 0 ack"}},
        {"page damaged on the line, refused",
         {"--bad-frame", "nak", "--garble", "2"},
         {{kIdentify, kInfo}, {kPage, kNak}, {kFollowUp, kNak}, {kPage, kAck}},
         {"page 0 ack"}},
        {"page 1 lost on the line, a start byte in its place",
         {"--lose-frame", "3", "--stray", "01"},
         {{kIdentify, kInfo}, {kPage, kAck}, {kPage, {0x01}}, {kFollowUp, kAck}},
         {"page 0 ack"}},
        {"page 1 lost on the line, 01 33 in its place",
         {"--lose-frame", "3", "--stray", "01 33"},
         {{kIdentify, kInfo}, {kPage, kAck}, {kPage, {0x01, 0x33}}, {kFollowUp, kAck}},
         {"page 0 ack"}},
        {"page 1 lost on the line, 01 34 00 00 in its place",
         {"--lose-frame", "3", "--stray", "01340000"},
         {{kIdentify, kInfo}, {kPage, kAck}, {kPage, {0x01, 0x34, 0x00, 0x00}}, {kFollowUp, kAck}},
         {"page 0 ack"}},
        {"reply to page 1 lost, 01 33 in its place",
         {"--lose-reply", "3", "--stray", "0133"},
         {{kIdentify, kInfo}, {kPage, kAck}, {kPage, {0x01, 0x33}}, {kFollowUp, kAck}},
         {"page 0 ack", "page 1 ack"}},
        {"page 1 never takes its data",
         {"--bad-page", "1"},
         {{kIdentify, kInfo}, {kPage, kAck}, {kPage, kNak}, {kFollowUp, kNak}, {kPage, kNak}},
         {"page 0 ack", "page 1 nak", "page 1 nak"}},
        {"jump refused", {"--nak-jump"}, {{kJump, kNak}, {kJump, kNak}}, {}},
        {"silent bootloader", {"--silent"}, {{kIdentify, {}}, {kPage, {}}, {kJump, {}}}, {}},
        {"application deaf to the wake-up", {"--no-wake"}, {{kIdentify, {}}, {kJump, {}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.args);
        HostLine line(target.Device());
        line.WakeUp(WakeKeyword());
        for (const Step& step : c.steps) {
            line.Write(step.frame);
            EXPECT_EQ(line.Read(step.reply.size() + 1, kNoReplyWait), step.reply);
        }
        line.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_EQ(PageLines(target.LogLines()), c.pages);
    }
}

TEST(TargetFaults, NoiseAndBabbleNeverHoldAStartByte) {
    {
        SCOPED_TRACE("noise before every reply");
        VirtualTarget target({"--noise", "5"});
        HostLine line(target.Device());
        line.WakeUp(WakeKeyword());
        for (int i = 0; i < 3; ++i) {
            const Bytes got = line.Exchange(kIdentify, 5 + kInfo.size());
            ASSERT_EQ(got.size(), 5 + kInfo.size());
            EXPECT_EQ(std::count(got.begin(), got.begin() + 5, frame::kStart), 0);
            EXPECT_EQ(Bytes(got.begin() + 5, got.end()), kInfo);
        }
        line.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
    {
        SCOPED_TRACE("babble once woken");
        VirtualTarget target({"--babble"});
        HostLine line(target.Device());
        line.Write(kIdentify);
        EXPECT_TRUE(line.Read(1, kNoReplyWait).empty()) << "the application does not babble";
        line.WakeUp(WakeKeyword());
        line.Write(kIdentify);
        const Bytes junk = line.Read(300);
        EXPECT_EQ(junk.size(), 300u);
        EXPECT_EQ(std::count(junk.begin(), junk.end(), frame::kStart), 0);
        line.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

// Distinct pages with no start byte in them, so that the bootloader finds the next frame
// again right after a garbled one.
Bytes PageWithoutStartBytes(size_t index) {
    Bytes page(64);
    for (size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<uint8_t>(0x80 | ((index * 5 + i) & 0x7F));
    }
    return page;
}

struct NoisyRun {
    int exitCode = -1;
    std::string stderrText;
    std::vector<std::string> log;
    Bytes flash;
};

// The same frames, written in one go, through a noisy line. The replies are not looked at: a
// frame that comes before the reply to the one before it went out cuts that reply off.
NoisyRun SendThroughNoise(const std::vector<std::string>& args, const std::vector<Bytes>& pages) {
    VirtualTarget target(args);
    HostLine line(target.Device());
    line.WakeUp(WakeKeyword());
    Bytes frames = kIdentify;
    for (const Bytes& page : pages) {
        const Bytes frame = Frame(frame::kWritePage, page);
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    line.Write(frames);
    line.Read(SIZE_MAX, kNoReplyWait);
    line.Close();
    NoisyRun run;
    run.exitCode = target.Stop();
    run.stderrText = target.Stderr();
    run.log = target.LogLines();
    run.flash = target.Flash();
    return run;
}

size_t CountLines(const std::vector<std::string>& log, const std::string& prefix) {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.starts_with(prefix); });
}

// The line's damage is never the host's fault, never fools the bootloader's checksum (every
// page in the flash is a page that was sent, in order), and one seed plays the same line again.
TEST(TargetFaults, LineErrorsGarbleFramesBothWaysButNeverFoolTheChecksum) {
    std::vector<Bytes> pages;
    for (size_t i = 0; i < 120; ++i) {
        pages.push_back(PageWithoutStartBytes(i));
    }
    for (const char* mode : {"drop", "nak"}) {
        SCOPED_TRACE(mode);
        const std::vector<std::string> args = {"--bad-frame", mode,          "--line-errors",
                                               "0.005",       "--line-seed", "8"};
        const NoisyRun run = SendThroughNoise(args, pages);
        EXPECT_EQ(run.exitCode, 0) << run.stderrText;
        EXPECT_EQ(run.stderrText, "");
        for (const char* kind : {"line host drop", "line host damage", "line reply drop",
                                 "line reply damage", "garbled frame 'P' with a bad checksum"}) {
            EXPECT_GT(CountLines(run.log, kind), 0u) << kind;
        }
        const std::vector<std::string> pageLines = PageLines(run.log);
        const size_t written =
            std::count_if(pageLines.begin(), pageLines.end(),
                          [](const std::string& line) { return line.ends_with(" ack"); });
        EXPECT_GT(written, pages.size() / 2);
        EXPECT_LT(written, pages.size());
        // Page 0 waits for the jump, which never comes here.
        EXPECT_EQ(Bytes(run.flash.begin(), run.flash.begin() + 64), Bytes(64, 0xFF));
        size_t next = 1;
        for (size_t slot = 1; slot < written; ++slot) {
            const Bytes stored(run.flash.begin() + static_cast<ptrdiff_t>(slot * 64),
                               run.flash.begin() + static_cast<ptrdiff_t>(slot * 64 + 64));
            while (next < pages.size() && pages[next] != stored) {
                ++next;
            }
            ASSERT_LT(next, pages.size()) << "slot " << slot << " holds a page never sent";
            ++next;
        }

        const NoisyRun again = SendThroughNoise(args, pages);
        EXPECT_EQ(again.log, run.log) << "the same seed, the same line";
        std::vector<std::string> otherSeed = args;
        otherSeed.back() = "9";
        EXPECT_NE(SendThroughNoise(otherSeed, pages).log, run.log);
    }
}

// Lost frames strike at random, seeded; what the host hears instead starts with a start byte
// and is never a whole good frame.
TEST(TargetFaults, LostFramesLeaveStrayBytesThatNeverMakeAGoodFrame) {
    const std::vector<std::string> args = {"--lose-frames", "0.3", "--line-seed", "4"};
    std::vector<std::string> firstLog;
    for (int run = 0; run < 2; ++run) {
        VirtualTarget target(args);
        HostLine line(target.Device());
        line.WakeUp(WakeKeyword());
        size_t lost = 0;
        for (int i = 0; i < 30; ++i) {
            line.Write(kIdentify);
            const Bytes got = line.Read(kInfo.size() + 1, milliseconds(150));
            if (got == kInfo) {
                continue;
            }
            ++lost;
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.front(), frame::kStart);
            EXPECT_LE(got.size(), 4u);
            EXPECT_FALSE(got.size() == 4 && got[2] == 0 && got[3] == got[1]) << "a good frame";
        }
        EXPECT_GT(lost, 3u);
        EXPECT_LT(lost, 20u);
        line.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        const std::vector<std::string> log = target.LogLines();
        EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), "line frame lost")), lost);
        if (run == 0) {
            firstLog = log;
        } else {
            EXPECT_EQ(log, firstLog) << "the same seed, the same frames lost";
        }
    }
}

// A frozen line takes nothing the host writes, at once and for good, also across reopenings;
// closing the port does not wait for it.
TEST(TargetFaults, AFrozenLineTakesNoMoreData) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<Bytes> taken;  // frames answered before the freeze
    } cases[] = {
        {"from the start", {"--frozen"}, {}},
        {"after the identify", {"--freeze-after", "2"}, {kIdentify}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.args);
        {
            HostLine line(target.Device());
            const size_t wakeSent = line.WriteWithin(WakeKeyword(), milliseconds(300));
            EXPECT_EQ(wakeSent, c.taken.empty() ? 0u : WakeKeyword().size());
            std::this_thread::sleep_for(milliseconds(20));
            for (const Bytes& frame : c.taken) {
                EXPECT_EQ(line.Exchange(frame, kInfo.size()), kInfo);
            }
            // The frame that freezes the line still went through; nothing after it does.
            const size_t pageSent = line.WriteWithin(kPage, milliseconds(300));
            EXPECT_EQ(pageSent, c.taken.empty() ? 0u : kPage.size());
            EXPECT_TRUE(line.Read(1, kNoReplyWait).empty());
            EXPECT_EQ(line.WriteWithin(kPage, milliseconds(300)), 0u);
            const Clock::time_point closing = Clock::now();
            line.Close();
            EXPECT_LT(Clock::now() - closing, milliseconds(500));
        }
        HostLine again(target.Device());
        EXPECT_EQ(again.WriteWithin(kIdentify, milliseconds(300)), 0u);
        again.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), "freeze"));
        EXPECT_TRUE(PageLines(target.LogLines()).empty());
    }
}

TEST(TargetFaults, HangUpEndsTheHostsReadAtOnceAndTheTarget) {
    VirtualTarget target({"--hangup-after", "2"});
    HostLine line(target.Device());
    line.WakeUp(WakeKeyword());
    EXPECT_EQ(line.IdentifyUntilAnswered(kIdentify), kInfo);
    line.Write(kPage);
    const Clock::time_point sent = Clock::now();
    EXPECT_TRUE(line.Read(4, milliseconds(5000)).empty());
    EXPECT_LT(Clock::now() - sent, milliseconds(1000)) << "a hang-up, not a time-out";
    EXPECT_TRUE(line.HungUp());
    line.Close();

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (target.Running() && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_FALSE(target.Running()) << "the target ends after hanging up";
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const auto log = target.LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "hangup");
    EXPECT_TRUE(PageLines(log).empty()) << "the frame that ends the line is not executed";
}

}  // namespace
