// SPDX-License-Identifier: MIT
#pragma once
// Whether a command that failed all its tries gets more at the same rate, a slower rate, or
// none. The share of page frames that drew no `w` at the rate in force tells a
// rate that garbles its frames (most fail: a slower one may carry them) from a line that
// damages a byte now and then at any rate (some fail: try again here, a slower rate would
// fare no better and cost its switch and its speed). A step down that did not halve that
// share shows errors that do not depend on the rate: no more steps for the share alone.

#include <chrono>

#include "link/bootloader_link.h"

// Tries a command gets at one rate before it fails or steps the line down anyway.
constexpr int kCommandTriesMost = 32;
// Page frames counted at a rate before its share says anything.
constexpr unsigned kShareSampleReplies = 8;
// Failed shares: a rate that loses this many garbles its frames; a line that loses this many
// carries nothing, and more tries only cost time.
constexpr double kClusteredShare = 0.5;
// A line that has carried no good reply for this long is silent (a board gone, a line cut):
// more tries only cost time.
constexpr auto kLineAliveLimit = std::chrono::milliseconds(2000);

class RatePolicy {
public:
    enum class Next { TryAgain, StepDown, GiveUp };

    // The count at a new rate starts from the link's tally now.
    void RateSet(CBootloaderLink::ReplyTally now) { m_atRateSet = now; }
    // `triesSoFar`: the command's, at every rate.
    Next AfterRepeatedFailure(CBootloaderLink::ReplyTally now, int triesSoFar, bool switched);
    // Before a step down: the share of the rate left, against the one left before it;
    // `triesSoFar`: of the command that failed there, if one did.
    void SteppingDown(CBootloaderLink::ReplyTally now, int triesSoFar = 0);

private:
    // The failed share since the rate was set; `awaited`: of how many page frames.
    double FailedShare(CBootloaderLink::ReplyTally now, unsigned* awaited) const;

    CBootloaderLink::ReplyTally m_atRateSet;
    double m_shareLeft = -1;  // at the rate stepped down from last; none yet
    bool m_stepsFruitless = false;
    int m_triesBeforeRate = 0;  // the failing command's tries at the rates above
};
