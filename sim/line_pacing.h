// SPDX-License-Identifier: MIT
#pragma once
// The wire's timing. With pacing on, a byte arrives one byte time (10 bit times at the rate in
// force) after the one before it at the earliest, and replies leave one byte per byte time.
// Without it, bytes arrive when read and leave as fast as the host takes them.
// All times are absolute deadlines on the monotonic clock, so no error accumulates.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "line_byte.h"

using Clock = std::chrono::steady_clock;

Clock::duration ByteTime(uint32_t baud);

class InputLine {
public:
    explicit InputLine(bool paced) : m_paced(paced) {}

    // `baud`: the host's setting now; `sentAt`: every rate the bytes may have been sent at;
    // `sentAfter`: when the line was last seen empty before these bytes.
    void Received(const uint8_t* bytes, size_t count, uint32_t baud, RateSet sentAt,
                  Clock::time_point now, Clock::time_point sentAfter);
    std::optional<Clock::time_point> NextArrival() const;
    bool Empty() const { return m_queue.empty(); }
    void Clear() { m_queue.clear(); }
    // The next byte whose arrival time has come.
    std::optional<LineByte> Take(Clock::time_point now);

private:
    bool m_paced;
    std::deque<LineByte> m_queue;
    Clock::time_point m_lastArrival{};
};

class OutputLine {
public:
    static constexpr size_t kNoPause = std::numeric_limits<size_t>::max();

    explicit OutputLine(bool paced) : m_paced(paced) {}

    // Queues `bytes` to leave at `baud`, the first no earlier than one byte time after
    // `notBefore`; with `pauseAt`, the line falls silent for `pause` before that byte.
    void Send(const std::vector<uint8_t>& bytes, uint32_t baud, Clock::time_point notBefore,
              size_t pauseAt = kNoPause, Clock::duration pause = {});
    // Like Send, but paced at `baud` whatever the pacing setting: a line cannot carry more.
    void SendAtLineRate(const std::vector<uint8_t>& bytes, uint32_t baud,
                        Clock::time_point notBefore);
    bool Empty() const { return m_queue.empty(); }
    std::optional<Clock::time_point> NextDue() const;
    enum class Result { Idle, Waiting, Blocked, Failed };
    // Writes every byte that is due; Blocked when the pty takes no more for now.
    Result WriteDue(int fd, Clock::time_point now);
    void Clear() { m_queue.clear(); }
    // Each byte, as it is due, meets the bus from `start` to `end`: what the host gets of it,
    // none when it is lost. Set, the bytes go out one write each.
    using WireCheck = std::function<std::optional<uint8_t>(uint8_t value, Clock::time_point start,
                                                           Clock::time_point end)>;
    void CheckOnWire(WireCheck check) { m_wireCheck = std::move(check); }

private:
    struct Pending {
        uint8_t value;
        Clock::duration gap;  // after the previous byte left
        Clock::time_point notBefore;
    };
    Clock::time_point DueOf(const Pending& pending) const;

    bool m_paced;
    std::deque<Pending> m_queue;
    std::optional<Clock::time_point> m_lastDue;
    WireCheck m_wireCheck;
};
