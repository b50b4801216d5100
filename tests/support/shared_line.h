// SPDX-License-Identifier: MIT
#pragma once
// Several virtual targets on one line, as boards share a bus: what the host sends reaches every
// target, and what a target sends reaches the host. The host's baud rate is carried to the
// targets' ends as it changes it, so each target still sees the rate in force.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"

// Bytes the host sent while one rate was in force on its end.
struct RateSpan {
    unsigned baud = 0;
    Bytes bytes;
    bool operator==(const RateSpan&) const = default;
};

class SharedLine {
public:
    // `targetDevices`: the pseudo-terminals of the targets (VirtualTarget::Device()).
    // `echo`: the host's adapter is half duplex and hands every byte sent back to the host,
    // ahead of any reply.
    explicit SharedLine(const std::vector<std::string>& targetDevices, bool echo = false);
    ~SharedLine();
    SharedLine(const SharedLine&) = delete;
    SharedLine& operator=(const SharedLine&) = delete;

    // The host's end, to pass as a port name; empty when the line could not be made.
    const std::string& Device() const { return m_hostPath; }
    // Everything the host sent so far, in spans of one rate each: what the line carried.
    std::vector<RateSpan> HostTraffic() const;

private:
    void Relay();

    int m_host = -1;       // master of the host's pty
    int m_hostSlave = -1;  // held open, so the master never sees a hang-up between runs
    std::string m_hostPath;
    std::vector<int> m_targets;
    bool m_echo = false;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_mutex;
    std::vector<RateSpan> m_traffic;
    std::thread m_thread;
};
