// SPDX-License-Identifier: MIT
// A port on another machine as a LineDevice: a TCP connection to a server (ser2net) in front
// of the serial line, raw or speaking RFC 2217. Bytes written are gathered and sent as one
// packet when the caller flushes, reads or changes a setting; every setting the server is
// asked to change is waited for until it confirms it, and every wait has a bound.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "link/network/network_address.h"
#include "link/network/network_socket.h"
#include "link/network/rfc2217.h"
#include "link/line_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using network_socket::Endpoint;
using network_socket::Socket;

constexpr int kResolveTimeoutMs = 5000;
constexpr int kConnectTimeoutMs = 5000;
// A server that accepts the connection must have answered the negotiation by then.
constexpr int kNegotiationTimeoutMs = 3000;
// A confirmation takes the round trip and a tcsetattr or two: beyond this it is not coming.
constexpr int kConfirmTimeoutMs = 2000;
// What a reply's wait gets on top of the local line's: twice the round trip measured at
// connect (the request out and the reply back, with room for jitter), and the time a server
// may hold received bytes to send them together (ser2net's chardelay: up to 20 ms).
constexpr int kServerHoldMs = 20;
// Bytes gathered before WriteByte sends them without waiting for a flush.
constexpr size_t kSendChunk = 1024;
// A rate change waits until the bytes sent before it have left the remote line, as a local
// TCSADRAIN does; this much more covers the server's own scheduling.
constexpr int kDrainMarginMs = 5;
// At close what is still gathered gets this long to leave.
constexpr int kCloseFlushMs = 1000;
// A server that drops the connection before negotiating is asked again for this long, in
// these steps: ser2net takes a moment to let the device go after a client left, and an
// operation that opens the port again at once (the debug download) would meet that.
constexpr int kBusyRetryMs = 1500;
constexpr int kBusyRetryPauseMs = 50;
// The latest bytes received, kept to quote a server that says why it drops the connection.
constexpr size_t kLastWordsBytes = 80;

int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Seconds(int milliseconds) {
    return std::to_string(milliseconds / 1000) + " s";
}

std::string Millis(double milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", milliseconds);
    return text;
}

// The system's resolver has no time-out of ours, so it runs on a thread of its own; one that
// takes too long is left to finish by itself, its answer dropped.
std::vector<Endpoint> ResolveWithin(const std::string& host, uint16_t port, int waitMs,
                                    PortFailure* failure) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::vector<Endpoint> endpoints;
        PortFailure failure;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, host, port] {
        PortFailure found;
        std::vector<Endpoint> endpoints = network_socket::Resolve(host, port, &found);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->endpoints = std::move(endpoints);
        shared->failure = std::move(found);
        shared->finished = true;
        shared->done.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(waitMs),
                               [&shared] { return shared->finished; })) {
        failure->reason = "the name " + host + " did not resolve within " + Seconds(waitMs) +
                          " (no answer from the name server)";
        return {};
    }
    if (shared->endpoints.empty()) {
        failure->reason = "the name " + host + " does not resolve (" + shared->failure.reason + ")";
    }
    return shared->endpoints;
}

const char* LineName(ModemLine line) {
    return line == ModemLine::Dtr ? "DTR" : "RTS";
}

std::string FramingText(uint8_t byteSize, uint8_t parityCode, uint8_t stopCode) {
    static constexpr const char* kParity[] = {"?", "N", "O", "E", "M", "S"};
    static constexpr const char* kStop[] = {"?", "1", "2", "1.5"};
    return std::to_string(byteSize) + (parityCode < std::size(kParity) ? kParity[parityCode] : "?") +
           (stopCode < std::size(kStop) ? kStop[stopCode] : "?");
}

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
    bool ApplyTimeouts(const CommTimeouts& /*timeouts*/, PortFailure* failure) override {
        return Usable(failure);
    }
    bool WriteByte(uint8_t byte, const CommTimeouts& timeouts, PortFailure* failure) override;
    bool Flush(PortFailure* failure) override;
    bool ReadByte(uint8_t* byte, const CommTimeouts& timeouts, PortFailure* failure) override;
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

bool NetworkDevice::Usable(PortFailure* failure) const {
    if (m_broken) {
        *failure = m_brokenFailure;
        return false;
    }
    return true;
}

void NetworkDevice::Broke(PortFailure* failure) {
    if (!m_broken) {
        m_broken = true;
        m_brokenFailure.lost = true;
        m_brokenFailure.reason = "the network line broke (" + failure->reason + ") after " +
                                 std::to_string(m_bytesSent) + " bytes sent and " +
                                 std::to_string(m_bytesReceived) + " received" + LastWords();
    }
    *failure = m_brokenFailure;
}

// What the server sent last, when it reads as a message (ser2net's "Port's device already in
// use" before it drops a second client); "" for a target's bytes.
std::string NetworkDevice::LastWords() const {
    std::string text;
    for (const uint8_t byte : m_lastWords) {
        if (byte == '\r' || byte == '\n') {
            continue;
        }
        if (byte < 0x20 || byte > 0x7E) {
            return "";
        }
        text += static_cast<char>(byte);
    }
    return text.size() < 4 ? "" : "; the server said \"" + text + "\"";
}

bool NetworkDevice::SendPending(int waitMs, PortFailure* failure) {
    if (!Usable(failure)) {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    size_t done = 0;
    while (done < m_pending.size()) {
        const long sent = network_socket::Send(m_socket, m_pending.data() + done,
                                               m_pending.size() - done, MsUntil(deadline), failure);
        if (sent < 0) {
            Broke(failure);
            return false;
        }
        done += static_cast<size_t>(sent);
        if (sent == 0 && Clock::now() >= deadline) {
            break;
        }
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done));
    m_bytesSent += done;
    if (!m_pending.empty()) {
        return false;
    }
    if (m_pendingData > 0 && m_line.baud > 0) {
        // Ten bits a byte on the remote line (8N1).
        const auto lineTime = std::chrono::microseconds(uint64_t{m_pendingData} * 10'000'000 /
                                                        m_line.baud);
        m_lineBusyUntil = std::max(m_lineBusyUntil, Clock::now()) +
                          std::chrono::duration_cast<Clock::duration>(lineTime);
    }
    m_pendingData = 0;
    return true;
}

bool NetworkDevice::SendAll(PortFailure* failure) {
    if (SendPending(kWriteStallLimitMs, failure)) {
        return true;
    }
    if (failure->reason.empty()) {
        failure->reason = "the server took no data for " + Seconds(kWriteStallLimitMs);
        Broke(failure);
    }
    return false;
}

bool NetworkDevice::Pump(int waitMs, PortFailure* failure) {
    uint8_t buffer[4096];
    const long got = network_socket::Receive(m_socket, buffer, sizeof buffer, waitMs, failure);
    if (got < 0) {
        Broke(failure);
        return false;
    }
    m_bytesReceived += static_cast<uint64_t>(got);
    const size_t before = m_received.size();
    if (Rfc2217()) {
        m_decoder.Feed(buffer, static_cast<size_t>(got), m_received);
    } else {
        m_received.insert(m_received.end(), buffer, buffer + got);
    }
    m_lastWords.insert(m_lastWords.end(), m_received.begin() + static_cast<std::ptrdiff_t>(before),
                       m_received.end());
    while (m_lastWords.size() > kLastWordsBytes) {
        m_lastWords.pop_front();
    }
    if (!Rfc2217()) {
        return true;
    }
    AnswerNegotiation();
    return m_pending.empty() || SendAll(failure);
}

// Agrees to what the COM-PORT option needs (binary both ways, no go-ahead) and refuses the
// rest (a server's echo would send our frames back), each option answered once so that two
// ends never loop (RFC 854).
void NetworkDevice::AnswerNegotiation() {
    for (const rfc2217::Negotiation& asked : m_decoder.negotiations) {
        Answer(asked.verb, asked.option);
    }
    m_decoder.negotiations.clear();
}

void NetworkDevice::Answer(uint8_t verb, uint8_t option) {
    using namespace rfc2217;
    const bool wanted = option == kBinary || option == kSuppressGoAhead;
    if (verb == kDo && m_willSent.insert(option).second) {
        AppendNegotiation(m_pending, wanted || option == kComPort ? kWill : kWont, option);
    } else if (verb == kWill && m_doSent.insert(option).second) {
        AppendNegotiation(m_pending, wanted ? kDo : kDont, option);
    } else if (verb == kDont && option == kComPort) {
        m_comPortRefused = true;
    }
}

void NetworkDevice::MatchReplies(std::vector<Awaited>& awaited) {
    for (rfc2217::PortCommand& reply : m_decoder.commands) {
        const uint8_t first = reply.value.empty() ? 0 : reply.value[0];
        for (Awaited& one : awaited) {
            if (!one.value && one.command + rfc2217::kServerOffset == reply.code &&
                first >= one.lowest &&
                first <= one.highest) {
                one.value = std::move(reply.value);
                break;
            }
        }
    }
    // What matched nothing (a notification, the answer to a setting not waited for) is done.
    m_decoder.commands.clear();
}

bool NetworkDevice::AwaitReplies(std::vector<Awaited>& awaited, int waitMs,
                                 PortFailure* failure) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        MatchReplies(awaited);
        if (m_comPortRefused) {
            failure->reason =
                "the server refused the COM-PORT option of RFC 2217 (is its port configured as "
                "telnet(rfc2217)? a raw port is named tcp://HOST:PORT)";
            return false;
        }
        const bool all = std::all_of(awaited.begin(), awaited.end(),
                                     [](const Awaited& one) { return one.value.has_value(); });
        if (all || Clock::now() >= deadline) {
            return true;
        }
        if (!Pump(MsUntil(deadline), failure)) {
            return false;
        }
    }
}

bool NetworkDevice::Negotiate(PortFailure* failure) {
    using namespace rfc2217;
    const Clock::time_point start = Clock::now();
    for (const uint8_t option : {kBinary, kSuppressGoAhead, kComPort}) {
        AppendNegotiation(m_pending, kWill, option);
        m_willSent.insert(option);
    }
    for (const uint8_t option : {kBinary, kSuppressGoAhead}) {
        AppendNegotiation(m_pending, kDo, option);
        m_doSent.insert(option);
    }
    // What the line is set to now, so that a setting already in force costs no round trip;
    // and whatever the server's line buffered before this connection is not the target's
    // answer to anything of ours.
    AppendCommand(m_pending, kSetBaudRate, BaudValue(0));
    for (const uint8_t command : {kSetDataSize, kSetParity, kSetStopSize, kSetControl}) {
        AppendCommand(m_pending, command, {kAskCurrent});
    }
    AppendCommand(m_pending, kPurgeData, {kPurgeBoth});
    std::vector<Awaited> awaited = {Awaited(kSetBaudRate), Awaited(kSetDataSize),
                                    Awaited(kSetParity), Awaited(kSetStopSize),
                                    Awaited(kSetControl, 1, 3)};
    if (!SendAll(failure) || !AwaitReplies(awaited, kNegotiationTimeoutMs, failure)) {
        return false;
    }
    if (!awaited[0].value) {
        failure->reason = "the server accepted the connection but did not negotiate RFC 2217 "
                          "within " +
                          Seconds(kNegotiationTimeoutMs) +
                          " (a raw TCP port? then name it tcp://" +
                          (m_address.host.find(':') != std::string::npos
                               ? "[" + m_address.host + "]"
                               : m_address.host) +
                          ":" + std::to_string(m_address.port) + ")";
        return false;
    }
    m_negotiated = true;
    const double negotiationMs = MsSince(start);
    m_roundTripMs = std::max(m_roundTripMs, negotiationMs);
    auto byte = [](const Awaited& one) -> uint8_t {
        return one.value && !one.value->empty() ? (*one.value)[0] : 0;
    };
    // The baud rate is what the drain after data needs until the first confirmation; the
    // framing is sent again by the first setting all the same, being only an answer so far.
    const RemoteLine found{BaudOf(*awaited[0].value), byte(awaited[1]), byte(awaited[2]),
                           byte(awaited[3]), byte(awaited[4])};
    m_line.baud = found.baud;
    m_notes.push_back("RFC 2217 negotiated in " + Millis(negotiationMs) + "; the server's line: " +
                      std::to_string(found.baud) + " " +
                      FramingText(found.dataSize, found.parity, found.stopSize) +
                      (found.flowControl == kNoFlowControl ? ", no flow control"
                                                           : ", flow control on") +
                      "; replies wait " + std::to_string(AllowanceMs()) + " ms more");
    return true;
}

void NetworkDevice::WaitForLineToDrain() const {
    if (Clock::now() < m_lineBusyUntil) {
        std::this_thread::sleep_until(m_lineBusyUntil + std::chrono::milliseconds(kDrainMarginMs));
    }
}

bool NetworkDevice::ApplyLineSettings(const LineSettings& settings, PortFailure* failure) {
    if (!Usable(failure)) {
        return false;
    }
    if (Rfc2217()) {
        return ApplyRemoteSettings(settings, failure);
    }
    if (settings.baudRate != kRawTcpBaud || settings.byteSize != 8 ||
        settings.parity != NOPARITY || settings.stopBits != ONESTOPBIT) {
        failure->reason = "a tcp:// port keeps the line settings its server was given (taken as " +
                          std::to_string(kRawTcpBaud) + " 8N1): " +
                          std::to_string(settings.baudRate) + " baud needs rfc2217://";
        return false;
    }
    return true;
}

bool NetworkDevice::ApplyRemoteSettings(const LineSettings& settings, PortFailure* failure) {
    using namespace rfc2217;
    if (settings.byteSize < 5 || settings.byteSize > 8 || settings.parity > 4 ||
        settings.stopBits > 2) {
        failure->reason = "unsupported data bits, parity or stop bits";
        return false;
    }
    const RemoteLine wanted{settings.baudRate, settings.byteSize, ParityCode(settings.parity),
                            StopSizeCode(settings.stopBits), kNoFlowControl};
    std::vector<uint8_t> commands;
    std::vector<Awaited> awaited;
    auto ask = [&](bool changed, uint8_t command, std::vector<uint8_t> value, uint8_t lowest = 0,
                   uint8_t highest = 255) {
        if (changed) {
            AppendCommand(commands, command, value);
            awaited.emplace_back(command, lowest, highest);
        }
    };
    // The rate goes every time: only a confirmation says what the line runs at, never an
    // earlier answer that a server may give from what it remembers.
    ask(true, kSetBaudRate, BaudValue(wanted.baud));
    ask(wanted.dataSize != m_line.dataSize, kSetDataSize, {wanted.dataSize});
    ask(wanted.parity != m_line.parity, kSetParity, {wanted.parity});
    ask(wanted.stopSize != m_line.stopSize, kSetStopSize, {wanted.stopSize});
    ask(wanted.flowControl != m_line.flowControl, kSetControl, {kNoFlowControl}, 1, 3);
    // DTR and RTS inactive, as a local port holds them, once for the connection: a device
    // without modem lines (a pseudo-terminal) confirms neither, and ser2net logs each refusal.
    if (!m_modemLinesLowered) {
        AppendCommand(commands, kSetControl, {kDtrOff});
        AppendCommand(commands, kSetControl, {kRtsOff});
        m_modemLinesLowered = true;
    }
    if (!SendAll(failure)) {
        return false;
    }
    // Bytes sent at the old rate leave the remote line at that rate.
    WaitForLineToDrain();
    m_pending.insert(m_pending.end(), commands.begin(), commands.end());
    if (!Confirm(awaited, failure)) {
        return false;
    }
    RemoteLine confirmed = m_line;
    for (const Awaited& one : awaited) {
        const uint8_t first = one.value->empty() ? 0 : (*one.value)[0];
        switch (one.command) {
            case kSetBaudRate:
                confirmed.baud = BaudOf(*one.value);
                break;
            case kSetDataSize:
                confirmed.dataSize = first;
                break;
            case kSetParity:
                confirmed.parity = first;
                break;
            case kSetStopSize:
                confirmed.stopSize = first;
                break;
            default:
                confirmed.flowControl = first;
                break;
        }
    }
    m_line = confirmed;
    const std::string asked = std::to_string(wanted.baud) + " " +
                              FramingText(wanted.dataSize, wanted.parity, wanted.stopSize);
    const std::string got = std::to_string(confirmed.baud) + " " +
                            FramingText(confirmed.dataSize, confirmed.parity, confirmed.stopSize);
    if (confirmed.baud != wanted.baud) {
        failure->reason = "the server refused " + std::to_string(wanted.baud) +
                          " baud (it confirmed " + std::to_string(confirmed.baud) + ")";
        return false;
    }
    if (got != asked || confirmed.flowControl != kNoFlowControl) {
        failure->reason = "the server refused " + asked + " without flow control (it confirmed " +
                          got + (confirmed.flowControl == kNoFlowControl ? "" : ", flow control") +
                          ")";
        return false;
    }
    m_notes.push_back("the server confirmed " + got);
    return true;
}

// Sends the commands gathered and waits for each one's confirmation.
bool NetworkDevice::Confirm(std::vector<Awaited>& awaited, PortFailure* failure) {
    if (!SendAll(failure) ||
        !AwaitReplies(awaited, kConfirmTimeoutMs + AllowanceMs(), failure)) {
        return false;
    }
    if (std::all_of(awaited.begin(), awaited.end(),
                    [](const Awaited& one) { return one.value.has_value(); })) {
        return true;
    }
    failure->reason = "the server did not confirm the line settings within " +
                      Seconds(kConfirmTimeoutMs);
    return false;
}

bool NetworkDevice::WriteByte(uint8_t byte, const CommTimeouts& /*timeouts*/,
                              PortFailure* failure) {
    if (!Usable(failure)) {
        return false;
    }
    if (m_pending.size() >= kSendChunk && !SendPending(kWriteWaitSliceMs, failure)) {
        return false;  // a time-out, which the caller waits out in slices, or a failure
    }
    if (Rfc2217()) {
        rfc2217::AppendData(m_pending, byte);
    } else {
        m_pending.push_back(byte);
    }
    ++m_pendingData;
    return true;
}

bool NetworkDevice::Flush(PortFailure* failure) {
    return SendPending(kWriteWaitSliceMs, failure);
}

bool NetworkDevice::ReadByte(uint8_t* byte, const CommTimeouts& timeouts, PortFailure* failure) {
    auto take = [this, byte] {
        if (m_received.empty()) {
            return false;
        }
        *byte = m_received.front();
        m_received.pop_front();
        return true;
    };
    if (take()) {
        return true;
    }
    if (!SendAll(failure)) {
        return false;
    }
    const int waitMs = timeouts.ReadWaitMs();
    if (waitMs == 0) {
        return Pump(0, failure) && take();
    }
    const Clock::time_point deadline =
        waitMs < 0 ? Clock::time_point::max()
                   : Clock::now() + std::chrono::milliseconds(waitMs + AllowanceMs());
    for (;;) {
        if (!Pump(waitMs < 0 ? -1 : MsUntil(deadline), failure)) {
            return false;
        }
        if (take()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
    }
}

bool NetworkDevice::SetModemLine(ModemLine line, bool active, PortFailure* failure) {
    if (!Usable(failure)) {
        return false;
    }
    const std::string name = LineName(line);
    if (!Rfc2217()) {
        failure->reason = "a tcp:// port has no modem lines (rfc2217:// sets DTR and RTS)";
        return false;
    }
    using namespace rfc2217;
    const bool dtr = line == ModemLine::Dtr;
    const uint8_t asked = dtr ? (active ? kDtrOn : kDtrOff) : (active ? kRtsOn : kRtsOff);
    AppendCommand(m_pending, kSetControl, {asked});
    std::vector<Awaited> awaited = {
        Awaited(kSetControl, static_cast<uint8_t>(dtr ? 7 : 10), static_cast<uint8_t>(dtr ? 9 : 12))};
    if (!SendAll(failure) ||
        !AwaitReplies(awaited, kConfirmTimeoutMs + AllowanceMs(), failure)) {
        return false;
    }
    const char* state = active ? " on" : " off";
    if (!awaited[0].value) {
        failure->reason = "the server did not confirm " + name + state + " within " +
                          Seconds(kConfirmTimeoutMs) +
                          " (its device may have no modem lines, as a pseudo-terminal has none)";
        return false;
    }
    if (awaited[0].value->empty() || (*awaited[0].value)[0] != asked) {
        failure->reason = "the server did not set " + name + state;
        return false;
    }
    m_notes.push_back("the server confirmed " + name + state);
    return true;
}

// One connection, for RFC 2217 negotiated. `*busy` when the server dropped it before it
// negotiated, as ser2net does while the port's device is still held by the client before.
std::unique_ptr<LineDevice> ConnectOnce(const NetworkAddress& address,
                                        const std::vector<Endpoint>& endpoints,
                                        PortFailure* failure, bool* busy) {
    const std::string where = address.host + " port " + std::to_string(address.port);
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(kConnectTimeoutMs);
    bool refused = false;
    for (const Endpoint& endpoint : endpoints) {
        PortFailure attempt;
        const Socket socket =
            network_socket::Connect(endpoint, MsUntil(deadline), &attempt, &refused);
        if (socket != network_socket::kNoSocket) {
            auto device =
                std::make_unique<NetworkDevice>(address, socket, endpoint.text, MsSince(start));
            if (address.protocol == NetworkProtocol::Rfc2217 && !device->Negotiate(failure)) {
                *busy = device->DroppedBeforeNegotiating();
                return nullptr;
            }
            return device;
        }
        if (refused) {
            failure->reason = "connection refused by " + where +
                              ": nothing listens there (is ser2net running, with this port in "
                              "its configuration?)";
        } else if (!attempt.reason.empty()) {
            failure->reason = "cannot connect to " + where + ": " + attempt.reason;
        } else {
            failure->reason = "no answer from " + where + " within " + Seconds(kConnectTimeoutMs);
        }
        if (Clock::now() >= deadline) {
            break;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<LineDevice> OpenNetworkLine(const std::string& name, PortFailure* failure) {
    std::string error;
    const std::optional<NetworkAddress> address = ParseNetworkAddress(name, &error);
    if (!address) {
        failure->reason = error;
        return nullptr;
    }
    const std::vector<Endpoint> endpoints =
        ResolveWithin(address->host, address->port, kResolveTimeoutMs, failure);
    const Clock::time_point busyUntil = Clock::now() + std::chrono::milliseconds(kBusyRetryMs);
    for (;;) {
        bool busy = false;
        std::unique_ptr<LineDevice> device = ConnectOnce(*address, endpoints, failure, &busy);
        if (device || !busy || Clock::now() >= busyUntil) {
            return device;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryPauseMs));
    }
}
