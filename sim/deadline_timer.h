// SPDX-License-Identifier: MIT
#pragma once
// A timerfd armed with absolute deadlines on the monotonic clock, so that poll() can wait for
// the line and for the next due byte at once without drift.

#include <optional>

#include "line_pacing.h"

class DeadlineTimer {
public:
    DeadlineTimer();
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // No deadline disarms it.
    void Arm(std::optional<Clock::time_point> deadline);
    void Acknowledge();

private:
    int m_fd = -1;
};
