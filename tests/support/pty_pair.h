// SPDX-License-Identifier: MIT
#pragma once
// A bare pseudo-terminal for tests that play the far end of a port by hand.

#include <string>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }
    void CloseMaster();

private:
    int m_master = -1;
    std::string m_slavePath;
};
