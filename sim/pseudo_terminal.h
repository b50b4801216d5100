// SPDX-License-Identifier: MIT
#pragma once
// The pty the host talks to. The target holds a slave descriptor of its own, so that the host
// may close and reopen its side between operations without the master seeing a hang-up.
//
// A pty carries no baud rate with its bytes: the target can only ask for the host's current
// setting. So the master runs in packet mode with EXTPROC on the slave, which reports every
// tcsetattr() of the host, and the host's writes can be held (its side flow-stopped) until the
// target has learnt the new rate. Because of our slave descriptor the slave never closes for
// good, and an exclusive mode (TIOCEXCL) that a host left behind, as one killed with SIGKILL
// does, would lock every later non-root host out: the target watches the hosts' opens and
// closes, and lifts it when no other process holds the slave any more. (A host that opens
// and sets the mode in the instant between a close and the lifting loses it: the target
// cannot tell its mode from the one left behind.)

#include <cstddef>
#include <cstdint>
#include <string>

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair with the slave in raw mode and the host's writes held; false with a
    // reason in `error`.
    bool Open(std::string* error);
    // Also publishes the slave as a symlink at `path`; it is removed by Close.
    bool Link(const std::string& path, std::string* error);
    // Ends both sides: the host sees a hang-up at once.
    void Close();

    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

    struct Input {
        enum class Kind { Data, RateChange, Nothing, HungUp, Failed };
        Kind kind = Kind::Nothing;
        const uint8_t* data = nullptr;
        size_t count = 0;
    };
    // One read of the master (non-blocking); the data points into `buffer`. Whatever the host
    // wrote before it last changed its settings comes after the RateChange.
    Input Read(uint8_t* buffer, size_t size);
    // The baud rate the host set on its side, in bits per second (0 when unknown).
    uint32_t LineRate() const;
    // Puts EXTPROC back should a host have cleared it.
    void KeepReportingRateChanges();

    // While held, the host's writes wait (a non-blocking one gets EAGAIN until released).
    void HoldHostOutput();
    void ReleaseHostOutput();
    bool HostOutputHeld() const { return m_held; }
    // Held for good: a line that takes no more data.
    void FreezeHostOutput();

    // Readable when a host opened or closed the slave; then call OnHostsChanged.
    int HostWatch() const { return m_hostWatch; }
    void OnHostsChanged();
    unsigned HostsOpen() const { return m_hostsOpen; }

private:
    unsigned CountHosts() const;

    int m_master = -1;
    int m_slave = -1;
    int m_hostWatch = -1;  // inotify on the slave's device node
    unsigned m_hostsOpen = 0;
    bool m_held = false;
    bool m_frozen = false;
    std::string m_slavePath;
    std::string m_linkPath;
};
