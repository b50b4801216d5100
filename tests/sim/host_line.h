// SPDX-License-Identifier: MIT
#pragma once
// The host's end of the virtual target's pty, in plain termios, for tests that drive the
// target byte by byte.

#include <chrono>
#include <cstdint>
#include <string>

#include "link/frame.h"
#include "support/bytes.h"

class HostLine {
public:
    // Opens `device` raw 8N1 at `baud`; a test failure when it cannot.
    explicit HostLine(const std::string& device, uint32_t baud = 9600);
    ~HostLine();
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    void SetBaud(uint32_t baud);
    void Write(const Bytes& bytes);
    // How many of `bytes` the line took within `limit`: fewer when it stops taking data.
    size_t WriteWithin(const Bytes& bytes, std::chrono::milliseconds limit);
    // Up to `count` bytes, each within `perByte` of the one before: with a large count,
    // everything until the line is quiet for `perByte`.
    Bytes Read(size_t count, std::chrono::milliseconds perByte = std::chrono::milliseconds(1000));
    // True when the far end has hung up: a read fails at once instead of timing out.
    bool HungUp();
    void Close();
    // The host's wake-up: ESC and the sequence at the application's rate, 20 ms, then the
    // bootloader's rate (9600 unless a test plays a host that gets it wrong).
    void WakeUp(const Bytes& sequence, uint32_t appBaud = 9600, uint32_t bootloaderBaud = 9600);
    // One frame out, and the reply's `replyLength` bytes back (fewer when it stops short).
    Bytes Exchange(const Bytes& frame, size_t replyLength = 4);

private:
    int m_fd = -1;
};

Bytes WakeKeyword();
Bytes WakeAddressed(unsigned address);
Bytes Frame(uint8_t code, const Bytes& data = {});
Bytes Page(size_t size, uint8_t seed);
