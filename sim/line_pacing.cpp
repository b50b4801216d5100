// SPDX-License-Identifier: MIT
#include "line_pacing.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr int64_t kBitsPerByte = 10;  // start, 8 data, stop
// A byte that leaves later than this (the host stopped reading and the pty was full) restarts
// the schedule from the moment it left, instead of sending a burst to catch up.
constexpr Clock::duration kLateRestart = std::chrono::milliseconds(5);

}  // namespace

Clock::duration ByteTime(uint32_t baud) {
    const int64_t nanoseconds = kBitsPerByte * 1'000'000'000LL / std::max<uint32_t>(baud, 1);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds));
}

void InputLine::Received(const uint8_t* bytes, size_t count, uint32_t baud, RateSet sentAt,
                         Clock::time_point now, Clock::time_point sentAfter) {
    for (size_t i = 0; i < count; ++i) {
        Clock::time_point at = now;
        if (m_paced) {
            at = std::max(now, m_lastArrival) + ByteTime(baud);
            m_lastArrival = at;
        }
        m_queue.push_back(LineByte{bytes[i], baud, sentAt, at, now, sentAfter});
    }
}

std::optional<Clock::time_point> InputLine::NextArrival() const {
    if (m_queue.empty()) {
        return std::nullopt;
    }
    return m_queue.front().arrival;
}

std::optional<LineByte> InputLine::Take(Clock::time_point now) {
    if (m_queue.empty() || m_queue.front().arrival > now) {
        return std::nullopt;
    }
    const LineByte byte = m_queue.front();
    m_queue.pop_front();
    return byte;
}

void OutputLine::Send(const std::vector<uint8_t>& bytes, uint32_t baud, Clock::time_point notBefore,
                      size_t pauseAt, Clock::duration pause) {
    const Clock::duration gap = m_paced ? ByteTime(baud) : Clock::duration::zero();
    for (size_t i = 0; i < bytes.size(); ++i) {
        m_queue.push_back({bytes[i], i == pauseAt ? gap + pause : gap, notBefore});
    }
}

void OutputLine::SendAtLineRate(const std::vector<uint8_t>& bytes, uint32_t baud,
                                Clock::time_point notBefore) {
    for (const uint8_t value : bytes) {
        m_queue.push_back({value, ByteTime(baud), notBefore});
    }
}

Clock::time_point OutputLine::DueOf(const Pending& pending) const {
    const Clock::time_point base =
        m_lastDue ? std::max(*m_lastDue, pending.notBefore) : pending.notBefore;
    return base + pending.gap;
}

std::optional<Clock::time_point> OutputLine::NextDue() const {
    if (m_queue.empty()) {
        return std::nullopt;
    }
    return DueOf(m_queue.front());
}

OutputLine::Result OutputLine::WriteDue(int fd, Clock::time_point now) {
    while (!m_queue.empty()) {
        const Clock::time_point due = DueOf(m_queue.front());
        if (due > now) {
            return Result::Waiting;
        }
        if (m_wireCheck) {
            const std::optional<uint8_t> heard =
                m_wireCheck(m_queue.front().value, due - m_queue.front().gap, due);
            if (!heard) {
                m_lastDue = now - due > kLateRestart ? now : due;
                m_queue.pop_front();
                continue;
            }
            m_queue.front().value = *heard;
        }
        // Unpaced bytes that are all due go out in one write.
        size_t count = 1;
        uint8_t chunk[256];
        chunk[0] = m_queue.front().value;
        while (!m_wireCheck && count < m_queue.size() && count < sizeof chunk &&
               m_queue[count].gap == Clock::duration::zero() && m_queue[count].notBefore <= now) {
            chunk[count] = m_queue[count].value;
            ++count;
        }
        const ssize_t written = write(fd, chunk, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN ? Result::Blocked : Result::Failed;
        }
        m_lastDue = now - due > kLateRestart ? now : due;
        m_queue.erase(m_queue.begin(), m_queue.begin() + written);
    }
    return Result::Idle;
}
