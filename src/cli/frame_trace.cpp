// SPDX-License-Identifier: MIT
#include "cli/frame_trace.h"

#include <cstdio>

#include "link/frame.h"

namespace {

using frame::kStart;
using frame::kWakeEscape;
// Bytes that belong to no frame (noise, the debug block) are shown this many to a line.
constexpr size_t kLooseBytesPerLine = 32;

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
    std::snprintf(head, sizeof head, "%8.3f %s", m_now(), direction);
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
        std::snprintf(text, sizeof text, "%8.3f rx time-out after %u ms", m_now(), waitedMs);
        m_sink(text);
    }
}

void FrameTrace::Note(const std::string& text) {
    Flush();
    if (m_level >= 2) {
        char head[32];
        std::snprintf(head, sizeof head, "%8.3f ", m_now());
        m_sink(head + text);
    }
}

void FrameTrace::Flush() {
    FlushSent();
    FlushReceived();
}
