#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "host_line.h"
#include "support/virtual_target.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kNoReplyWait(300);

const Bytes kIdentify = Frame(frame::kIdentify, {0});
const Bytes kInfo = Frame(frame::kInfo, {0x62, 102, 0});
const Bytes kAck = Frame(frame::kAck);
const Bytes kNak = Frame(frame::kNak);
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

TEST(TargetFaults, HangUpEndsTheHostsReadAtOnceAndTheTarget) {
    VirtualTarget target({"--hangup-after", "2"});
    HostLine line(target.Device());
    line.WakeUp(WakeKeyword());
    EXPECT_EQ(line.Exchange(kIdentify, kInfo.size()), kInfo);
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
