// SPDX-License-Identifier: MIT
#pragma once
// A serial port that shows its traffic in the -v trace; otherwise the port it wraps.

#include <chrono>

#include "cli/frame_trace.h"
#include "link/serial_port.h"

class TracedPort : public CSerialPort {
public:
    explicit TracedPort(FrameTrace trace) : m_trace(std::move(trace)) {}

    bool Open(const std::string& name) override;
    bool Configure(uint32_t baudRate, uint8_t byteSize, bool parityCheck, uint8_t parity,
                   uint8_t stopBits) override;
    bool WriteByte(uint8_t byte) override;
    bool ReadByte(uint8_t* byte) override;
    void Close() override;

private:
    FrameTrace m_trace;
};
