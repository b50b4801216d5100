#pragma once
// The pty the host talks to. The target holds a slave descriptor of its own, so that the host
// may close and reopen its side between operations without the master seeing a hang-up.

#include <cstdint>
#include <string>

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair with the slave in raw mode; false with a reason in `error`.
    bool Open(std::string* error);
    // Also publishes the slave as a symlink at `path`; it is removed by Close.
    bool Link(const std::string& path, std::string* error);
    // Ends both sides: the host sees a hang-up at once.
    void Close();

    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }
    // The baud rate the host set on its side, in bits per second (0 when unknown).
    uint32_t LineRate() const;

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_linkPath;
};
