// SPDX-License-Identifier: MIT
#include "ops/rate_policy.h"

double RatePolicy::FailedShare(CBootloaderLink::ReplyTally now, unsigned* awaited) const {
    *awaited = now.pagesSent - m_atRateSet.pagesSent;
    const unsigned good = now.pagesAnswered - m_atRateSet.pagesAnswered;
    return *awaited == 0 ? 0 : 1 - static_cast<double>(good) / *awaited;
}

RatePolicy::Next RatePolicy::AfterRepeatedFailure(CBootloaderLink::ReplyTally now,
                                                  int triesSoFar, bool switched) {
    if (triesSoFar <= m_triesBeforeRate) {
        m_triesBeforeRate = 0;  // another command than the one that stepped down
    }
    const int triesHere = triesSoFar - m_triesBeforeRate;
    unsigned awaited = 0;
    const double failed = FailedShare(now, &awaited);
    const bool sampled = awaited >= kShareSampleReplies;
    if (switched && sampled && failed >= kClusteredShare && !m_stepsFruitless) {
        return Next::StepDown;
    }
    const bool alive = std::chrono::steady_clock::now() - now.lastGood < kLineAliveLimit;
    if (triesHere < kCommandTriesMost && alive) {
        return Next::TryAgain;
    }
    return switched ? Next::StepDown : Next::GiveUp;
}

void RatePolicy::SteppingDown(CBootloaderLink::ReplyTally now, int triesSoFar) {
    m_triesBeforeRate = triesSoFar;
    unsigned awaited = 0;
    const double failed = FailedShare(now, &awaited);
    m_stepsFruitless = m_shareLeft >= 0 && failed >= m_shareLeft / 2;
    m_shareLeft = failed;
}
