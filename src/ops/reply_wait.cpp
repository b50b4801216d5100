// SPDX-License-Identifier: MIT
#include "ops/reply_wait.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kBitsPerByte = 10;
constexpr uint32_t kPageEraseAndWriteMs = 9;
constexpr uint32_t kAdapterLatencyMs = 20;

}  // namespace

uint32_t FirstReplyWaitMs(uint32_t baud, uint32_t frameBytes) {
    const uint32_t frameMs = (frameBytes * kBitsPerByte * 1000 + baud - 1) / baud;
    return 2 * 2 * (frameMs + kPageEraseAndWriteMs) + kAdapterLatencyMs;
}

void ReplyWait::ForLine(uint32_t baud, uint32_t mostMs, uint32_t firstMs) {
    if (baud == m_baud && mostMs == m_mostMs) {
        return;
    }
    m_baud = baud;
    m_mostMs = mostMs;
    m_firstMs = std::min(firstMs, mostMs);
    m_replies = 0;
    Learn();
}

void ReplyWait::Came(double milliseconds) {
    // The gains TCP uses (RFC 6298): an eighth for the time, a quarter for its deviation.
    if (m_replies == 0) {
        m_smoothedMs = milliseconds;
        m_deviationMs = milliseconds / 2;
    } else {
        m_deviationMs = 0.75 * m_deviationMs + 0.25 * std::fabs(milliseconds - m_smoothedMs);
        m_smoothedMs = 0.875 * m_smoothedMs + 0.125 * milliseconds;
    }
    ++m_replies;
    Learn();
}

// Twice the wait learnt, no more: on a bad line most replies that do not come were never
// sent (their frame was damaged), and waiting ever longer for them would let the bootloader
// fall back to 9600; a line that has really slowed down shows it in the replies that come.
void ReplyWait::Missed() {
    m_currentMs = std::min(m_mostMs, 2 * m_learntMs);
}

void ReplyWait::Learn() {
    if (m_replies < kRepliesBeforeLearnt) {
        m_learntMs = m_firstMs;
    } else {
        const double wait = std::ceil(m_smoothedMs + 4 * m_deviationMs);
        m_learntMs = std::clamp(static_cast<uint32_t>(wait), std::min(kLeastReplyWaitMs, m_mostMs),
                                m_mostMs);
    }
    m_currentMs = m_learntMs;
}
