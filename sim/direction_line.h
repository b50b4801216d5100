// SPDX-License-Identifier: MIT
#pragma once
// The transmitter enable (DE) of the host's RS-485 adapter where the adapter does not switch by
// itself: RTS or DTR drives it, wired either way round, or the kernel's RS-485 mode drives RTS
// around each burst of bytes. A pty has no modem lines, so whoever stands in for them (a test,
// or a shim in place of the port's ioctls) sends each change of the host's lines as a datagram
// to a socket of ours, stamped with the monotonic clock's time of the change:
//   "<ns> rts 1" / "<ns> rts 0" / "<ns> dtr 1" / "<ns> dtr 0"   (1: the line asserted)
//   "<ns> rs485 <rts on send> <rts after send> <delay after send, us>"   (the kernel drives RTS)
//   "<ns> rs485 off"
// What the simulators make of it: a byte the host sends reaches the bus only if the transmitter
// is on for the whole of its time on the wire (nothing else comes back as its echo either); a
// byte a board sends while the host's transmitter is on at any moment of it collides.

#include <cstdint>
#include <deque>
#include <string>

// Which line drives DE, and which level of it turns the transmitter on.
struct DirectionWiring {
    enum class Line { Rts, Dtr };
    Line line = Line::Rts;
    bool onWhenAsserted = true;
};

// "rts", "dtr", "rts-low", "dtr-low" (on while the line is not asserted); false for others.
bool ParseDirectionWiring(const std::string& text, DirectionWiring* wiring);
// For the simulators' command lines: what is wrong with `text` as a wiring ("" when nothing),
// and the help of --direction (`sender`: who else is on the bus) and of --direction-socket.
std::string DirectionWiringProblem(const std::string& text);
std::string DirectionHelp(const std::string& sender);
extern const char kDirectionSocketHelp[];

class DirectionLine {
public:
    DirectionLine() = default;
    ~DirectionLine();
    DirectionLine(const DirectionLine&) = delete;
    DirectionLine& operator=(const DirectionLine&) = delete;

    // Binds the datagram socket at `path` (replacing a stale one); false with the reason.
    bool Open(const DirectionWiring& wiring, const std::string& path, std::string* error);
    bool Modelled() const { return m_socket >= 0; }
    int Fd() const { return m_socket; }

    // Takes every change sent so far: call it before judging a byte.
    void TakeChanges();
    // A byte the host sent, on the wire from `startNs` to `endNs` (monotonic nanoseconds): in
    // the kernel's RS-485 mode the transmitter follows these.
    void HostByte(int64_t startNs, int64_t endNs);
    // True when the transmitter is on from `startNs` until `endNs`: the host's byte is on the bus.
    bool DrivenThroughout(int64_t startNs, int64_t endNs) const;
    // True when it is on at any moment from `startNs` to `endNs`: a board's byte collides.
    bool DrivenDuring(int64_t startNs, int64_t endNs) const;

private:
    struct Change {
        int64_t at;
        bool driving;
    };
    void Apply(const std::string& message);
    bool DrivingFromLines() const;
    void Record(int64_t at, bool driving);
    bool DrivingAt(int64_t at) const;

    DirectionWiring m_wiring;
    int m_socket = -1;
    std::string m_path;
    bool m_rts = false;
    bool m_dtr = false;
    // The kernel's RS-485 mode: RTS at `rtsOnSend` while bytes go and for `afterNs` past the
    // last, at `rtsAfterSend` otherwise.
    bool m_kernelMode = false;
    bool m_rtsOnSend = true;
    bool m_rtsAfterSend = false;
    int64_t m_afterNs = 0;
    std::deque<Change> m_changes;  // in time order; before the first, not driving
};
