// SPDX-License-Identifier: MIT
#include "frame_reader.h"

#include "link/frame.h"

namespace {

// The debug request 01 2B 00 00 42 reads as a frame '+' of length 0 with checksum 00 (wrong),
// followed by 'B'; only that last byte tells it from a damaged frame.
constexpr uint8_t kDebugCode = frame::kDebugRequest[1];
constexpr uint8_t kDebugChecksum = frame::kDebugRequest[3];
constexpr uint8_t kDebugTail = frame::kDebugRequest[4];

}  // namespace

bool FrameReader::TooLateFor(const LineByte& byte) const {
    return !BetweenFrames() && byte.sentAfter - m_lastReadAt > kFrameGapLimit;
}

bool FrameReader::StalledAt(TimePoint quietAt) const {
    return !BetweenFrames() && quietAt - m_lastReadAt > kFrameGapLimit;
}

std::optional<FrameReader::TimePoint> FrameReader::StallDeadline() const {
    if (BetweenFrames()) {
        return std::nullopt;
    }
    // Just past the limit: a look at the limit itself would find no stall yet.
    return m_lastReadAt + kFrameGapLimit + std::chrono::milliseconds(1);
}

bool FrameReader::Feed(const LineByte& byte, std::vector<ReceivedFrame>* done) {
    if (m_state != State::WaitStart && m_state != State::ReadDebugTail) {
        NoteRate(byte);
    }
    m_lastReadAt = byte.readAt;
    ++m_bytes;
    switch (m_state) {
        case State::WaitStart:
            if (byte.value != frame::kStart) {
                return false;
            }
            m_bytes = 1;
            m_frame = ReceivedFrame{};
            NoteRate(byte);
            m_state = State::ReadCode;
            return true;
        case State::ReadCode:
            m_frame.code = byte.value;
            m_state = State::ReadLength;
            return true;
        case State::ReadLength:
            m_length = byte.value;
            m_state = m_length == 0 ? State::ReadChecksum : State::ReadData;
            return true;
        case State::ReadData:
            m_frame.data.push_back(byte.value);
            if (m_frame.data.size() == m_length) {
                m_state = State::ReadChecksum;
            }
            return true;
        case State::ReadChecksum:
            if (m_frame.code == kDebugCode && m_length == 0 && byte.value == kDebugChecksum) {
                m_state = State::ReadDebugTail;
                return true;
            }
            Finish(byte.value, done);
            return true;
        case State::ReadDebugTail:
            if (byte.value == kDebugTail) {
                NoteRate(byte);
                m_frame.debugRequest = true;
                m_frame.checksumOk = true;
                done->push_back(m_frame);
                m_state = State::WaitStart;
                return true;
            }
            Finish(kDebugChecksum, done);
            return Feed(byte, done);
    }
    return false;
}

void FrameReader::NoteRate(const LineByte& byte) {
    if (m_frame.wrongBaud == 0 && !byte.SentAt(m_rate)) {
        m_frame.wrongBaud = byte.baud;
    }
}

void FrameReader::Finish(uint8_t checksum, std::vector<ReceivedFrame>* done) {
    m_frame.checksumOk = checksum == frame::Checksum(m_frame.code, m_length, m_frame.data.data());
    done->push_back(m_frame);
    m_state = State::WaitStart;
}
