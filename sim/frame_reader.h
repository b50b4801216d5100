// SPDX-License-Identifier: MIT
#pragma once
// Assembles the host's frames (and the unframed debug request) from the bytes the bootloader
// hears, noting whether every byte came at the bootloader's rate.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "line_byte.h"

struct ReceivedFrame {
    bool debugRequest = false;
    uint8_t code = 0;
    std::vector<uint8_t> data;
    bool checksumOk = false;
    uint32_t wrongBaud =
        0;  // the first rate other than the bootloader's a byte came at, 0 for none
    bool garbledByFault = false;  // --garble took it for one damaged on the line
};

// A frame whose next byte does not come within this is dropped, as our firmware drops it.
constexpr std::chrono::milliseconds kFrameGapLimit(200);

class FrameReader {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Bytes between frames belong to no frame: false hands them back to the caller.
    // Completed frames are appended to `done`.
    bool Feed(const LineByte& byte, std::vector<ReceivedFrame>* done);
    bool BetweenFrames() const { return m_state == State::WaitStart; }
    void Reset() { m_state = State::WaitStart; }
    // The rate the bootloader listens at: 9600 until a rate switch.
    void ListenAt(uint32_t baud) { m_rate = baud; }
    uint32_t Rate() const { return m_rate; }

    // True when `byte` comes too late for the frame under way: the line was seen empty for
    // longer than the gap limit before it.
    bool TooLateFor(const LineByte& byte) const;
    // True when the frame under way has stalled, the line having been seen empty at `quietAt`.
    bool StalledAt(TimePoint quietAt) const;
    // When to look at the line again to see the frame under way stall.
    std::optional<TimePoint> StallDeadline() const;
    size_t BytesSoFar() const { return m_bytes; }

private:
    enum class State { WaitStart, ReadCode, ReadLength, ReadData, ReadChecksum, ReadDebugTail };

    void NoteRate(const LineByte& byte);
    void Finish(uint8_t checksum, std::vector<ReceivedFrame>* done);

    State m_state = State::WaitStart;
    ReceivedFrame m_frame;
    uint8_t m_length = 0;
    size_t m_bytes = 0;
    TimePoint m_lastReadAt{};
    uint32_t m_rate = kBootloaderBaud;
};
