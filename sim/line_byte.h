// SPDX-License-Identifier: MIT
#pragma once
// One byte as it came off the line, with the rate the host had set.

#include <chrono>
#include <cstdint>

#include "line_rates.h"

struct LineByte {
    uint8_t value = 0;
    uint32_t baud = 0;  // the host's setting when the byte was read
    // Every rate the byte may have been sent at: the pty carries no rate with its bytes, so a
    // byte on its way while the host switched may have been sent at the rate before.
    RateSet sentAt;
    std::chrono::steady_clock::time_point arrival{};  // when its last bit is on the line
    // When it was read, and when the line was last seen empty before: the host wrote it
    // between the two. Gaps measured so never count a moment the target was not looking.
    std::chrono::steady_clock::time_point readAt{};
    std::chrono::steady_clock::time_point sentAfter{};

    bool SentAt(uint32_t rate) const { return sentAt.Has(rate); }
};

constexpr uint32_t kBootloaderBaud = 9600;
