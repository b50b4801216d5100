// SPDX-License-Identifier: MIT
#include "deadline_timer.h"

#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr unsigned long kTimerSlackNs = 1;

}  // namespace

DeadlineTimer::DeadlineTimer() {
    // The kernel may otherwise fire a timer up to 50 us late to batch wake-ups; at 9600 baud
    // that is 5 % of a byte time.
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
    // steady_clock is CLOCK_MONOTONIC, so its time points are this timer's absolute times.
    m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

DeadlineTimer::~DeadlineTimer() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void DeadlineTimer::Arm(std::optional<Clock::time_point> deadline) {
    itimerspec spec{};
    if (deadline) {
        const auto since =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch());
        // Zero would disarm: a deadline at the epoch is long past anyway.
        const int64_t ns = std::max<int64_t>(since.count(), 1);
        spec.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void DeadlineTimer::Acknowledge() {
    uint64_t expirations = 0;
    while (read(m_fd, &expirations, sizeof expirations) > 0) {
    }
}
