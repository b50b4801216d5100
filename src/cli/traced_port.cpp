// SPDX-License-Identifier: MIT
#include "cli/traced_port.h"

namespace {

// "8N1", "7E2": the data bits, the parity by its Win32 number (none, odd, even, mark, space),
// the stop bits (one, one and a half, two).
std::string FramingText(uint8_t byteSize, uint8_t parity, uint8_t stopBits) {
    constexpr const char* kParity[] = {"N", "O", "E", "M", "S"};
    constexpr const char* kStopBits[] = {"1", "1.5", "2"};
    return std::to_string(byteSize) + (parity < 5 ? kParity[parity] : "?") +
           (stopBits < 3 ? kStopBits[stopBits] : "?");
}

}  // namespace

bool TracedPort::Open(const std::string& name) {
    const bool opened = CSerialPort::Open(name);
    m_trace.Note("open " + ResolvePortName(name) + (opened ? "" : " failed: " + LastError()));
    return opened;
}

bool TracedPort::Configure(uint32_t baudRate, uint8_t byteSize, bool parityCheck, uint8_t parity,
                           uint8_t stopBits) {
    const bool configured =
        CSerialPort::Configure(baudRate, byteSize, parityCheck, parity, stopBits);
    m_trace.Note("line " + std::to_string(baudRate) + " " +
                 FramingText(byteSize, parity, stopBits) + (configured ? "" : " refused"));
    return configured;
}

bool TracedPort::WriteByte(uint8_t byte) {
    m_trace.Sent(byte);
    const bool written = CSerialPort::WriteByte(byte);
    if (!written) {
        m_trace.Note("write failed: " + LastError());
    }
    return written;
}

bool TracedPort::ReadByte(uint8_t* byte) {
    const auto start = std::chrono::steady_clock::now();
    const bool read = CSerialPort::ReadByte(byte);
    if (read) {
        m_trace.Received(*byte);
    } else if (!Timeouts().ReturnAtOnce()) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        m_trace.ReadTimedOut(static_cast<uint32_t>(waited.count()));
    }
    return read;
}

void TracedPort::Close() {
    const bool wasOpen = IsOpen();
    CSerialPort::Close();
    if (wasOpen) {
        m_trace.Note("close");
    }
}
