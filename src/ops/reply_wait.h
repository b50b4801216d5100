// SPDX-License-Identifier: MIT
#pragma once
// How long a page writer waits for a page's reply, learnt from the replies that came, as TCP
// learns its retransmission time-out: their smoothed time plus four times their smoothed
// deviation, never below kLeastReplyWaitMs nor above the link's own reply time-out. A reply
// lost on a bad line then costs about what a reply takes, not the bootloader's stall limit.
// Until a few have come it is a first guess from the line's rate; after one that did not come,
// twice what was learnt; a new line rate starts the learning again.

#include <cstdint>

// Below this a loaded host, not the line, would decide.
constexpr uint32_t kLeastReplyWaitMs = 12;
constexpr unsigned kRepliesBeforeLearnt = 4;

// Before any reply has come at `baud`: what two frames of `frameBytes` in flight take on the
// wire and in flash (a page erase and write, 4.5 ms each at most on these chips), twice over,
// with room for an adapter's latency timer (16 ms on common ones).
uint32_t FirstReplyWaitMs(uint32_t baud, uint32_t frameBytes);

class ReplyWait {
public:
    // `mostMs`: the link's reply time-out at the rate in force; `baud`: that rate;
    // `firstMs`: the wait before enough replies have come.
    void ForLine(uint32_t baud, uint32_t mostMs, uint32_t firstMs);
    uint32_t Ms() const { return m_currentMs; }
    // A reply came this long after its frame went out.
    void Came(double milliseconds);
    // The wait ran out with no reply.
    void Missed();

private:
    void Learn();

    uint32_t m_baud = 0;
    uint32_t m_mostMs = 0;
    uint32_t m_firstMs = 0;
    uint32_t m_learntMs = 0;
    uint32_t m_currentMs = 0;
    double m_smoothedMs = 0;
    double m_deviationMs = 0;
    unsigned m_replies = 0;
};
