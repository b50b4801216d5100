// SPDX-License-Identifier: MIT
#pragma once
// The -v trace: the bytes of a port in hex, one line a frame, each with the time it was
// complete ("   0.021 tx 01 49 01 00 4a  I"). Level 1 shows the frames both ways; level 2 adds
// the wake-up bytes, line settings and every read that timed out. TracedPort is a serial port
// that shows its traffic there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/serial_port.h"

class FrameTrace {
public:
    using Sink = std::function<void(const std::string&)>;
    // The seconds since the run began, for each line's time.
    using ElapsedSeconds = std::function<double()>;

    FrameTrace(int level, Sink sink, ElapsedSeconds elapsed)
        : m_level(level), m_sink(std::move(sink)), m_elapsed(std::move(elapsed)) {}

    void Sent(uint8_t byte);
    void Received(uint8_t byte);
    void ReadTimedOut(uint32_t waitedMs);
    // Something a port did that is not a byte: "line 9600 8N1", "open /dev/pts/3".
    void Note(const std::string& text);
    // The same, shown from level 1 on: what the user asked -v to tell.
    void Say(const std::string& text);
    // Ends the lines in progress (before the line settings change, at close).
    void Flush();

private:
    void FlushSent();
    void FlushReceived();
    void Emit(const char* direction, const std::vector<uint8_t>& bytes);

    int m_level;
    Sink m_sink;
    ElapsedSeconds m_elapsed;
    std::vector<uint8_t> m_sent;
    std::vector<uint8_t> m_received;
};

// "9600 8N1": the rate, the data bits, the parity (N, O, E, M, S) and the stop bits (1, 1.5,
// 2).
std::string LineSettingsText(const LineSettings& settings);

class TracedPort : public CSerialPort {
public:
    explicit TracedPort(FrameTrace trace) : m_trace(std::move(trace)) {}

    PortResult Open(const std::string& name) override;
    PortResult Configure(const LineSettings& settings) override;
    PortResult Write(std::span<const uint8_t> bytes) override;
    PortResult ReadByte(uint8_t* byte) override;
    PortResult PulseModemLine(ModemLine line, int milliseconds) override;
    void Close() override;

private:
    // What the port learnt (a network port's round trip, what its server confirmed), at -v.
    void SayNotes();

    FrameTrace m_trace;
};
