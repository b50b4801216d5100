// SPDX-License-Identifier: MIT
#pragma once
// The host's end of the virtual target's pty, in plain termios, for tests that drive the
// target byte by byte.

#include <chrono>
#include <cstdint>
#include <string>

#include "link/frame.h"
#include "support/bytes.h"

// The host's wait for each byte of a reply before it gives the reply up.
inline constexpr std::chrono::milliseconds kReplyByteWait{1000};
// How long a test asks for a session before it gives up: the host's three tries of an
// identify, and room for a loaded machine.
inline constexpr std::chrono::milliseconds kSessionLimit{5000};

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
    Bytes Read(size_t count, std::chrono::milliseconds perByte = kReplyByteWait);
    // True when the far end has hung up: a read fails at once instead of timing out.
    bool HungUp();
    void Close();
    // The host's wake-up: ESC and the sequence at the application's rate, 20 ms, then the
    // bootloader's rate (9600 unless a test plays a host that gets it wrong).
    void WakeUp(const Bytes& sequence, uint32_t appBaud = 9600, uint32_t bootloaderBaud = 9600);
    // One frame out, and the reply's `replyLength` bytes back (fewer when it stops short).
    Bytes Exchange(const Bytes& frame, size_t replyLength = 4);
    // The host's way into a session: `identify`, and again each `interval` until one is
    // answered, for at most `limit`. The first may reach an application still handing over
    // to its bootloader, or a chip that read the wake-up late and took the identify with it;
    // one exchange after a fixed pause would then fail for a busy machine, not for the
    // target. An answer is read whole once it begins, and the answers to identifies still on
    // their way are read off the line. The answer, or nothing.
    Bytes IdentifyUntilAnswered(const Bytes& identify,
                                std::chrono::milliseconds interval = kReplyByteWait,
                                std::chrono::milliseconds limit = kSessionLimit);

private:
    // One reply: bytes before its start byte skipped (a few), the first within `firstByte`,
    // the rest as the header gives their number, each within the host's wait.
    Bytes ReadFrame(std::chrono::milliseconds firstByte);

    int m_fd = -1;
};

Bytes WakeKeyword();
Bytes WakeAddressed(unsigned address);
Bytes Frame(uint8_t code, const Bytes& data = {});
Bytes Page(size_t size, uint8_t seed);
