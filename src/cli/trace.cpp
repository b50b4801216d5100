// SPDX-License-Identifier: MIT
#include "cli/trace.h"

#include <chrono>
#include <cstdio>
#include <iterator>

#include "link/frame.h"

namespace {

using frame::kStart;
using frame::kWakeEscape;
// Bytes that belong to no frame (noise, the debug block) are shown this many to a line.
constexpr size_t kLooseBytesPerLine = 32;

// Parity and stop bits in the order of their enums.
constexpr char kParityLetters[] = "NOEMS";
constexpr const char* kStopBitsTexts[] = {"1", "1.5", "2"};

bool Printable(uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// A whole frame once its length byte has come and every byte it announces.
bool FrameComplete(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 3 && bytes[0] == kStart && bytes.size() >= frame::kOverhead + bytes[2];
}

}  // namespace

void FrameTrace::Emit(const char* direction, const std::vector<uint8_t>& bytes) {
    std::string line;
    char head[48];
    std::snprintf(head, sizeof head, "%8.3f %s", m_elapsed(), direction);
    line = head;
    for (const uint8_t byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", byte);
        line += hex;
    }
    // The command or reply code, for whoever reads the trace against the protocol.
    if (bytes.size() >= 2 && bytes[0] == kStart && Printable(bytes[1])) {
        line += std::string("  ") + static_cast<char>(bytes[1]);
    } else if (!bytes.empty() && bytes[0] == kWakeEscape) {
        line += "  wake-up";
    }
    m_sink(line);
}

void FrameTrace::FlushSent() {
    if (m_sent.empty()) {
        return;
    }
    if (m_sent[0] != kWakeEscape || m_level >= 2) {
        Emit("tx", m_sent);
    }
    m_sent.clear();
}

void FrameTrace::FlushReceived() {
    if (!m_received.empty()) {
        Emit("rx", m_received);
        m_received.clear();
    }
}

void FrameTrace::Sent(uint8_t byte) {
    FlushReceived();
    m_sent.push_back(byte);
}

void FrameTrace::Received(uint8_t byte) {
    FlushSent();
    // Noise before a frame is a line of its own, so the frame after it reads whole.
    if (byte == kStart && !m_received.empty() && m_received[0] != kStart) {
        FlushReceived();
    }
    m_received.push_back(byte);
    if (FrameComplete(m_received) ||
        (m_received[0] != kStart && m_received.size() >= kLooseBytesPerLine)) {
        FlushReceived();
    }
}

void FrameTrace::ReadTimedOut(uint32_t waitedMs) {
    Flush();
    if (m_level >= 2) {
        char text[64];
        std::snprintf(text, sizeof text, "%8.3f rx time-out after %u ms", m_elapsed(), waitedMs);
        m_sink(text);
    }
}

void FrameTrace::Say(const std::string& text) {
    Flush();
    if (m_level >= 1) {
        char head[32];
        std::snprintf(head, sizeof head, "%8.3f ", m_elapsed());
        m_sink(head + text);
    }
}

void FrameTrace::Note(const std::string& text) {
    Flush();
    if (m_level >= 2) {
        char head[32];
        std::snprintf(head, sizeof head, "%8.3f ", m_elapsed());
        m_sink(head + text);
    }
}

void FrameTrace::Flush() {
    FlushSent();
    FlushReceived();
}

std::string LineSettingsText(const LineSettings& settings) {
    return std::to_string(settings.baud) + " " + std::to_string(settings.dataBits) +
           kParityLetters[static_cast<size_t>(settings.parity)] +
           kStopBitsTexts[static_cast<size_t>(settings.stopBits)];
}

PortResult TracedPort::Open(const std::string& name) {
    const PortResult opened = CSerialPort::Open(name);
    m_trace.Note("open " + ResolvePortName(name) + (opened ? "" : " failed: " + opened.reason));
    if (opened) {
        m_trace.Say("low latency: " + LowLatency());
        SayNotes();
    }
    return opened;
}

PortResult TracedPort::Configure(const LineSettings& settings) {
    const PortResult configured = CSerialPort::Configure(settings);
    // A port that is not open refuses everything: only a device's refusal has a reason to say.
    const std::string why = configured.error == PortError::NotOpen ? "" : ": " + configured.why;
    m_trace.Note("line " + LineSettingsText(settings) + (configured ? "" : " refused" + why));
    SayNotes();
    return configured;
}

PortResult TracedPort::Write(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) {
        m_trace.Sent(byte);
    }
    const PortResult written = CSerialPort::Write(bytes);
    if (!written) {
        m_trace.Note("write failed: " + written.reason);
    }
    return written;
}

PortResult TracedPort::ReadByte(uint8_t* byte) {
    const auto start = std::chrono::steady_clock::now();
    const PortResult read = CSerialPort::ReadByte(byte);
    if (read) {
        m_trace.Received(*byte);
    } else if (CurrentReadWait() > kReadAtOnce) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        m_trace.ReadTimedOut(static_cast<uint32_t>(waited.count()));
    }
    // What the read learnt of the line: its echo heard, a collision.
    SayNotes();
    return read;
}

PortResult TracedPort::PulseModemLine(ModemLine line, int milliseconds) {
    const PortResult pulsed = CSerialPort::PulseModemLine(line, milliseconds);
    SayNotes();
    return pulsed;
}

void TracedPort::SayNotes() {
    for (const std::string& note : TakeNotes()) {
        m_trace.Say(note);
    }
}

void TracedPort::Close() {
    const bool wasOpen = IsOpen();
    CSerialPort::Close();
    if (wasOpen) {
        m_trace.Note("close");
    }
}
