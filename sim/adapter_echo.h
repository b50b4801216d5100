// SPDX-License-Identifier: MIT
#pragma once
// The host's half-duplex adapter as it hears the bus: every byte the host sends comes back to
// it as it reaches the target, ahead of the reply to it. A collision is played by one echoed byte coming back changed,
// as another sender on the bus at the same moment would change it.

#include <cstddef>
#include <cstdint>
#include <string>

class AdapterEcho {
public:
    // `collideAt`: the 1-based count of bytes echoed whose echo comes back changed; 0 for none.
    AdapterEcho(bool on, unsigned collideAt) : m_on(on), m_collideAt(collideAt) {}

    bool On() const { return m_on; }
    // What comes back of the next byte the host sends.
    uint8_t Of(uint8_t byte);
    // Hands `bytes` back on `fd` (the pty's master), waiting while the pty is full. False when
    // the write fails, with the reason.
    bool Echo(int fd, const uint8_t* bytes, size_t count, std::string* error);

private:
    bool m_on;
    unsigned m_collideAt;
    unsigned m_echoed = 0;
};
