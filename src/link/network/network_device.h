// SPDX-License-Identifier: MIT
#pragma once
// A port on another machine as a LineDevice: a TCP connection to a server (ser2net) in front
// of the serial line, raw or speaking RFC 2217. What one write brings is sent as one packet
// when the caller flushes (the port does after each write), reads or changes a setting; every
// setting the server is asked to change is waited for until it confirms it, and every wait has
// a bound.
// network_device.cpp carries the bytes, rfc2217_session.cpp speaks with the server, and
// network_connect.cpp makes the connection.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/line_device.h"
#include "link/network/network_address.h"
#include "link/network/network_socket.h"
#include "link/network/rfc2217.h"

namespace network_port {

using Clock = std::chrono::steady_clock;
using network_socket::Socket;

// A server that accepts the connection must have answered the negotiation by then.
constexpr int kNegotiationTimeoutMs = 3000;
// A confirmation takes the round trip and a tcsetattr or two: beyond this it is not coming.
constexpr int kConfirmTimeoutMs = 2000;
// What a reply's wait gets on top of the local line's: twice the round trip measured at
// connect (the request out and the reply back, with room for jitter), and the time a server
// may hold received bytes to send them together (ser2net's chardelay: up to 20 ms).
constexpr int kServerHoldMs = 20;
// Bytes still unsent from earlier writes that a write sends before it gathers more.
constexpr size_t kSendChunk = 1024;
// A rate change waits until the bytes sent before it have left the remote line, as a local
// TCSADRAIN does; this much more covers the server's own scheduling.
constexpr int kDrainMarginMs = 5;
// At close what is still gathered gets this long to leave.
constexpr int kCloseFlushMs = 1000;
// The latest bytes received, kept to quote a server that says why it drops the connection.
constexpr size_t kLastWordsBytes = 80;

int MsUntil(Clock::time_point deadline);
double MsSince(Clock::time_point start);
std::string Seconds(int milliseconds);    // "3 s"
std::string Millis(double milliseconds);  // "0.4 ms"

// What the server's line is set to, in RFC 2217's numbering; 0 where it is not known.
struct RemoteLine {
    uint32_t baud = 0;
    uint8_t dataSize = 0;
    uint8_t parity = 0;
    uint8_t stopSize = 0;
    uint8_t flowControl = 0;
};

// A confirmation waited for: the command it answers and, for SET-CONTROL, the range its value
// falls in (flow control, DTR and RTS share the command).
struct Awaited {
    explicit Awaited(uint8_t code, uint8_t from = 0, uint8_t to = 255)
        : command(code), lowest(from), highest(to) {}

    uint8_t command;
    uint8_t lowest;
    uint8_t highest;
    std::optional<std::vector<uint8_t>> value;
};

class NetworkDevice final : public LineDevice {
public:
    NetworkDevice(NetworkAddress address, Socket socket, std::string peer, double connectMs)
        : m_address(std::move(address)), m_socket(socket), m_roundTripMs(connectMs) {
        m_notes.push_back("connected to " + peer + " port " + std::to_string(m_address.port) +
                          " in " + Millis(connectMs));
        if (m_address.protocol == NetworkProtocol::RawTcp) {
            m_notes.push_back("raw TCP: the line runs at the server's own setting, taken as " +
                              std::to_string(kRawTcpBaud) + " 8N1; replies wait " +
                              std::to_string(AllowanceMs()) + " ms more");
        }
    }
    ~NetworkDevice() override {
        if (!m_broken) {
            PortFailure ignored;
            SendPending(kCloseFlushMs, &ignored);
        }
        network_socket::Close(m_socket);
    }
    NetworkDevice(const NetworkDevice&) = delete;
    NetworkDevice& operator=(const NetworkDevice&) = delete;

    bool Negotiate(PortFailure* failure);
    // The connection broke before any answer to the negotiation came.
    bool DroppedBeforeNegotiating() const { return m_broken && !m_negotiated; }

    std::string LowLatency() const override {
        return "not a local device (a network port, sent with TCP_NODELAY)";
    }
    std::string LostHint() const override { return ""; }
    std::vector<std::string> TakeNotes() override { return std::exchange(m_notes, {}); }

    bool CheckSerialLine(PortFailure* failure) override { return Usable(failure); }
    bool ApplyLineSettings(const LineSettings& settings, PortFailure* failure) override;
    // Waits apply per read, as on POSIX: nothing to ask of the connection, so a broken one
    // shows at the next transfer.
    bool ApplyReadWait(ReadWait /*wait*/, PortFailure* /*failure*/) override { return true; }
    bool Write(std::span<const uint8_t> bytes, size_t* taken, PortFailure* failure) override;
    bool Flush(PortFailure* failure) override;
    bool ReadByte(uint8_t* byte, ReadWait wait, PortFailure* failure) override;
    bool SetModemLine(ModemLine line, bool active, PortFailure* failure) override;

private:
    bool Rfc2217() const { return m_address.protocol == NetworkProtocol::Rfc2217; }
    int AllowanceMs() const {
        return static_cast<int>(std::ceil(2 * m_roundTripMs)) + kServerHoldMs;
    }
    bool Usable(PortFailure* failure) const;
    // The connection broke: the reason says so and where, and stays for every later call.
    void Broke(PortFailure* failure);
    std::string LastWords() const;
    // Sends what is gathered within `waitMs`: false on a time-out (no reason) or a failure.
    bool SendPending(int waitMs, PortFailure* failure);
    // The same within the stall limit, a time-out there being a failure: for what must go
    // out before a read or a setting.
    bool SendAll(PortFailure* failure);
    // Takes what the server sent within `waitMs` (0: what is there), answering negotiation.
    bool Pump(int waitMs, PortFailure* failure);
    void AnswerNegotiation();
    void Answer(uint8_t verb, uint8_t option);
    void MatchReplies(std::vector<Awaited>& awaited);
    // Waits until every one has come, the wait ends or the connection fails (false).
    bool AwaitReplies(std::vector<Awaited>& awaited, int waitMs, PortFailure* failure);
    bool Confirm(std::vector<Awaited>& awaited, PortFailure* failure);
    void WaitForLineToDrain() const;
    // The commands that set the server's line to `wanted`, and the confirmations they await.
    void AskForSettings(const RemoteLine& wanted, std::vector<uint8_t>& commands,
                        std::vector<Awaited>& awaited);
    bool ApplyRemoteSettings(const LineSettings& settings, PortFailure* failure);

    NetworkAddress m_address;
    Socket m_socket;
    double m_roundTripMs;
    std::vector<std::string> m_notes;
    rfc2217::Decoder m_decoder;
    std::deque<uint8_t> m_received;
    std::vector<uint8_t> m_pending;
    size_t m_pendingData = 0;  // line bytes among m_pending, for the drain
    Clock::time_point m_lineBusyUntil = Clock::now();
    uint64_t m_bytesSent = 0;
    uint64_t m_bytesReceived = 0;
    RemoteLine m_line;
    std::set<uint8_t> m_willSent;  // options we offered or agreed to (WILL or WONT said)
    std::set<uint8_t> m_doSent;    // options we asked for or refused (DO or DONT said)
    bool m_comPortRefused = false;
    bool m_modemLinesLowered = false;
    bool m_negotiated = false;
    std::deque<uint8_t> m_lastWords;
    bool m_broken = false;
    PortFailure m_brokenFailure;
};

}  // namespace network_port
