// SPDX-License-Identifier: MIT
#pragma once
// Debian's ser2net, started for one test or benchmark on the loopback address in front of
// pseudo-terminals, with a configuration of its own; and the free loopback ports it listens on.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

// A socket listening on 127.0.0.1 at a port the system picked, in `*port`; -1 on failure.
int ListenOnLoopback(uint16_t* port);
// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
uint16_t FreeLoopbackPort();
// True once something listens on 127.0.0.1:`port` (read from /proc, without connecting:
// ser2net opens its device for every connection); false after `limitMs`.
bool WaitUntilListening(uint16_t port, int limitMs);

struct Ser2netLine {
    std::string device;
    bool rfc2217 = true;             // telnet(rfc2217) accepter; otherwise raw tcp
    std::string host = "127.0.0.1";  // the loopback address it listens on ("::1" for IPv6)
};

class Ser2netServer {
public:
    // ser2net's path, "" when it is not installed (script/install-deps installs it).
    static std::string Program();

    // One network port for each line, the device at 9600n81 until a client sets it.
    explicit Ser2netServer(const std::vector<Ser2netLine>& lines);
    ~Ser2netServer();  // stops it
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    // Every port listens: the server is ready for clients.
    bool Ready() const { return m_ready; }
    uint16_t Port(size_t line = 0) const { return m_ports.at(line); }
    // "rfc2217://127.0.0.1:PORT", "tcp://[::1]:PORT" and the like, as a port name for -P.
    std::string Name(size_t line = 0) const;
    // Stops it at once (SIGKILL): its connections drop.
    void Kill();
    // What it wrote (configuration errors, the devices it could not open).
    std::string Log() const;

private:
    ScratchDir m_dir;
    std::vector<Ser2netLine> m_lines;
    std::vector<uint16_t> m_ports;
    pid_t m_pid = -1;
    bool m_ready = false;
};
