// SPDX-License-Identifier: MIT
#pragma once
// Stands in for the modem lines a pty lacks: each change of the host's RTS or DTR, or of the
// kernel's RS-485 mode, goes to a simulated target's direction socket (`--direction-socket`),
// stamped with the moment it is made (see sim/direction_line.h for the messages).

#include <string>

class DirectionSender {
public:
    explicit DirectionSender(std::string socketPath) : m_path(std::move(socketPath)) {}

    // `line`: "rts" or "dtr"; `asserted`: as TIOCMBIS (true) or TIOCMBIC (false) would leave it.
    // False when the target's socket takes nothing.
    bool Set(const char* line, bool asserted) const;
    // The kernel's RS-485 mode (TIOCSRS485): RTS at `rtsOnSend` while bytes go and for
    // `delayAfterUs` past the last, at `rtsAfterSend` otherwise.
    bool KernelMode(bool rtsOnSend, bool rtsAfterSend, unsigned delayAfterUs) const;

private:
    bool Send(const std::string& change) const;

    std::string m_path;
};
