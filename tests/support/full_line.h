// SPDX-License-Identifier: MIT
#pragma once
// A serial line that takes no data, as a far end that has stopped reading leaves it: a
// pseudo-terminal whose buffers are full. Nothing written to Device() gets through.

#include <string>

#include "support/pty_pair.h"

class FullLine {
public:
    FullLine();
    ~FullLine();
    FullLine(const FullLine&) = delete;
    FullLine& operator=(const FullLine&) = delete;

    const std::string& Device() const { return m_pty.SlavePath(); }

private:
    PtyPair m_pty;
    // Held open while the line is in use: the last close of the slave would empty the pty.
    int m_filler = -1;
};
