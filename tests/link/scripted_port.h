// SPDX-License-Identifier: MIT
#pragma once
// A CSerialPort whose far end is a script: it records every byte written and, each time a
// complete frame has gone out, puts the next scripted reply into its input. An empty reply is
// a silent line; reads on an empty input fail at once, so retries cost no real time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "link/serial_port.h"

using Bytes = std::vector<uint8_t>;

class ScriptedPort : public CSerialPort {
public:
    explicit ScriptedPort(std::vector<Bytes> replies = {})
        : m_replies(replies.begin(), replies.end()) {}

    PortResult Open(const std::string&) override {
        m_open = true;
        return {};
    }
    PortResult Configure(const LineSettings& settings) override {
        bauds.push_back(settings.baud);
        return Result(m_open);
    }
    uint32_t Baud() const override { return bauds.empty() ? 0 : bauds.back(); }
    PortResult SetReadWait(ReadWait) override { return Result(m_open); }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }

    PortResult Write(std::span<const uint8_t> bytes) override {
        ++writes;
        for (const uint8_t byte : bytes) {
            if (!Take(byte)) {
                return Result(false);
            }
        }
        return {};
    }

    PortResult ReadByte(uint8_t* byte) override {
        *byte = 0;
        if (!m_open || m_input.empty()) {
            return Failure(m_open ? PortError::TimedOut : PortError::NotOpen);
        }
        *byte = m_input.front();
        m_input.pop_front();
        ++bytesRead;
        return {};
    }

    // Command codes of the frames written, in order ("P4P").
    std::string Codes() const {
        std::string codes;
        for (const Bytes& frame : frames) {
            codes += static_cast<char>(frame[1]);
        }
        return codes;
    }

    void Feed(const Bytes& bytes) { m_input.insert(m_input.end(), bytes.begin(), bytes.end()); }

    // A line that takes this many bytes and then nothing more: every later write fails.
    size_t writableBytes = SIZE_MAX;
    int refusedWrites = 0;
    int writes = 0;  // calls of Write

    Bytes written;
    std::vector<Bytes> frames;
    std::vector<uint32_t> bauds;
    int bytesRead = 0;

private:
    static PortResult Failure(PortError error) {
        PortResult result;
        result.error = error;
        return result;
    }
    static PortResult Result(bool done) {
        return Failure(done ? PortError::None : PortError::Refused);
    }

    bool Take(uint8_t byte) {
        if (!m_open || written.size() >= writableBytes) {
            ++refusedWrites;
            return false;
        }
        written.push_back(byte);
        m_pending.push_back(byte);
        if (FrameComplete()) {
            frames.push_back(m_pending);
            m_pending.clear();
            if (!m_replies.empty()) {
                m_input.insert(m_input.end(), m_replies.front().begin(), m_replies.front().end());
                m_replies.pop_front();
            }
        } else if (m_pending.front() != 0x01) {
            m_pending.clear();  // wake-up bytes are not frames
        }
        return true;
    }

    bool FrameComplete() const {
        return m_pending.size() >= 4 && m_pending.size() == size_t{m_pending[2]} + 4;
    }

    bool m_open = true;
    std::deque<Bytes> m_replies;
    std::deque<uint8_t> m_input;
    Bytes m_pending;
};

// A good reply frame with the checksum filled in.
inline Bytes Reply(uint8_t code, Bytes data = {}) {
    Bytes frame = {0x01, code, static_cast<uint8_t>(data.size())};
    unsigned sum = code + static_cast<unsigned>(data.size());
    for (uint8_t byte : data) {
        frame.push_back(byte);
        sum += byte;
    }
    frame.push_back(static_cast<uint8_t>(sum));
    return frame;
}
