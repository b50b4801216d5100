// SPDX-License-Identifier: MIT
// A line that damages a byte now and then: the page reply's wait learnt from the replies that
// came, the rate kept unless the errors cluster, and every frame cut short run out at once
// instead of stalling.
#include <gtest/gtest.h>

#include <chrono>

#include "ops/rate_policy.h"
#include "ops/reply_wait.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"
#include "upload_test_support.h"

namespace {

using std::chrono::milliseconds;

TEST(ReplyWait, LearntFromTheRepliesThatCame) {
    const struct {
        const char* name;
        std::vector<double> came;  // replies, in ms; a negative one: a reply missed
        uint32_t expectedMs;
    } cases[] = {
        {"nothing yet: the first guess", {}, 64},
        {"too few to learn from", {8, 8, 8}, 64},
        {"steady replies: their time and the least margin", {8, 8, 8, 8, 8, 8}, 12},
        {"replies that vary: four deviations on top", {10, 30, 10, 30, 10, 30, 10, 30}, 60},
        {"slow replies: no more than the link's own time-out", {400, 400, 400, 400}, 250},
        {"a reply missed: twice what was learnt", {8, 8, 8, 8, 8, 8, -1}, 24},
        {"missed again: no more than twice", {8, 8, 8, 8, 8, 8, -1, -1, -1}, 24},
        {"a reply after a miss: learnt again", {8, 8, 8, 8, 8, 8, -1, 8}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyWait wait;
        wait.ForLine(921600, 250, FirstReplyWaitMs(921600, 137));
        for (const double ms : c.came) {
            if (ms < 0) {
                wait.Missed();
            } else {
                wait.Came(ms);
            }
        }
        EXPECT_EQ(wait.Ms(), c.expectedMs);
    }
}

TEST(ReplyWait, EachRateLearnsAgain) {
    ReplyWait wait;
    wait.ForLine(921600, 250, FirstReplyWaitMs(921600, 137));
    for (int i = 0; i < 8; ++i) {
        wait.Came(8);
    }
    wait.ForLine(921600, 250, FirstReplyWaitMs(921600, 137));
    EXPECT_EQ(wait.Ms(), 12u);
    wait.ForLine(115200, 250, FirstReplyWaitMs(115200, 137));
    EXPECT_EQ(wait.Ms(), FirstReplyWaitMs(115200, 137));
    EXPECT_GT(FirstReplyWaitMs(115200, 137), FirstReplyWaitMs(921600, 137));
    // At 9600 the guess stays below the reply time-out of 1000 ms.
    EXPECT_LT(FirstReplyWaitMs(9600, 137), 1000u);
}

CBootloaderLink::ReplyTally Tally(unsigned sent, unsigned answered,
                                  milliseconds sinceGood = milliseconds(0)) {
    return {sent, answered, std::chrono::steady_clock::now() - sinceGood};
}

TEST(RatePolicy, StepsDownOnlyWhenMostFramesFail) {
    using Next = RatePolicy::Next;
    const struct {
        const char* name;
        CBootloaderLink::ReplyTally tally;
        int tries;
        bool switched;
        Next expected;
    } cases[] = {
        {"a quarter failed: more tries here", Tally(100, 75), 4, true, Next::TryAgain},
        {"most failed: a slower rate", Tally(100, 30), 4, true, Next::StepDown},
        {"most of too few failed: more tries here", Tally(6, 1), 4, true, Next::TryAgain},
        {"a quarter failed, all tries had: a slower rate", Tally(100, 75), 32, true,
         Next::StepDown},
        {"at 9600, all tries had: the command fails", Tally(100, 75), 32, false, Next::GiveUp},
        {"at 9600 most failed: no slower rate, more tries", Tally(100, 30), 4, false,
         Next::TryAgain},
        {"no good reply for 3 s: the line is silent", Tally(100, 75, milliseconds(3000)), 4,
         false, Next::GiveUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RatePolicy policy;
        policy.RateSet({});
        EXPECT_EQ(policy.AfterRepeatedFailure(c.tally, c.tries, c.switched), c.expected);
    }
}

// The errors that did not get fewer a rate lower do not depend on the rate: no more steps for
// the share alone, and each rate's own tries count again.
TEST(RatePolicy, AStepThatDidNotHelpIsTheLast) {
    using Next = RatePolicy::Next;
    RatePolicy policy;
    policy.RateSet({});
    ASSERT_EQ(policy.AfterRepeatedFailure(Tally(40, 10), 8, true), Next::StepDown);
    policy.SteppingDown(Tally(40, 10), 8);
    policy.RateSet(Tally(40, 10));
    ASSERT_EQ(policy.AfterRepeatedFailure(Tally(80, 20), 16, true), Next::StepDown);
    policy.SteppingDown(Tally(80, 20), 16);
    policy.RateSet(Tally(80, 20));
    EXPECT_EQ(policy.AfterRepeatedFailure(Tally(120, 30), 20, true), Next::TryAgain);
    EXPECT_EQ(policy.AfterRepeatedFailure(Tally(160, 40), 16 + 32, true), Next::StepDown);
}

// 0.2 % of the bytes dropped or damaged, both ways: the upload stays at the fastest rate, no
// frame the bootloader was reading is left to stall, and the image lands verified.
TEST(LineRecovery, ALineThatDamagesAByteNowAndThenKeepsItsRate) {
    for (const char* seed : {"3", "5"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        ScratchDir dir;
        const Bytes image = PatternBytes(8192);
        const std::string path = dir.Write("app.bin", image);
        VirtualTarget target({"--protocol", "2", "--device", "0x91", "--real-time",
                              "--line-errors", "0.002", "--line-seed", seed});
        UploadRun run;
        run.Run(RawRequest(target.Device(), path));
        EXPECT_TRUE(run.outcome.verified);
        EXPECT_EQ(run.outcome.frameRate.baud, 921600u) << run.outcome.frameRate.fallback;
        EXPECT_EQ(run.outcome.frameRate.fallback, "");
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const std::vector<std::string> log = target.LogLines();
        EXPECT_TRUE(HasLine(log, "line host drop"));
        for (const std::string& line : log) {
            EXPECT_NE(line.rfind("stall", 0), 0u) << line;
        }
        const Bytes flash = target.Flash();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
    }
}

}  // namespace
