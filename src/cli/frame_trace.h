// SPDX-License-Identifier: MIT
#pragma once
// The -v trace: the bytes of a port in hex, one line a frame, each with the time it was
// complete ("   0.021 tx 01 49 01 00 4a  I"). Level 1 shows the frames both ways; level 2 adds
// the wake-up bytes, line settings and every read that timed out.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FrameTrace {
public:
    using Sink = std::function<void(const std::string&)>;
    // Seconds since the run started, for each line's time.
    using SecondsNow = std::function<double()>;

    FrameTrace(int level, Sink sink, SecondsNow now)
        : m_level(level), m_sink(std::move(sink)), m_now(std::move(now)) {}

    void Sent(uint8_t byte);
    void Received(uint8_t byte);
    void ReadTimedOut(uint32_t waitedMs);
    // Something a port did that is not a byte: "line 9600 8N1", "open /dev/pts/3".
    void Note(const std::string& text);
    // Ends the lines in progress (before the line settings change, at close).
    void Flush();

private:
    void FlushSent();
    void FlushReceived();
    void Emit(const char* direction, const std::vector<uint8_t>& bytes);

    int m_level;
    Sink m_sink;
    SecondsNow m_now;
    std::vector<uint8_t> m_sent;
    std::vector<uint8_t> m_received;
};
