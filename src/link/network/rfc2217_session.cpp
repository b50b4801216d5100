// SPDX-License-Identifier: MIT
// What a network port says to an RFC 2217 server: the option negotiation, the settings and the
// modem lines, each waited for until the server confirms it.

#include <algorithm>

#include "link/network/network_device.h"

namespace network_port {
namespace {

const char* LineName(ModemLine line) {
    return line == ModemLine::Dtr ? "DTR" : "RTS";
}

std::string FramingText(uint8_t byteSize, uint8_t parityCode, uint8_t stopCode) {
    static constexpr const char* kParity[] = {"?", "N", "O", "E", "M", "S"};
    static constexpr const char* kStop[] = {"?", "1", "2", "1.5"};
    return std::to_string(byteSize) + (parityCode < std::size(kParity) ? kParity[parityCode] : "?") +
           (stopCode < std::size(kStop) ? kStop[stopCode] : "?");
}

}  // namespace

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

namespace {

// The line as the server's confirmations give it, from what it was before them.
RemoteLine ConfirmedLine(RemoteLine line, const std::vector<Awaited>& awaited) {
    using namespace rfc2217;
    for (const Awaited& one : awaited) {
        const uint8_t first = one.value->empty() ? 0 : (*one.value)[0];
        switch (one.command) {
            case kSetBaudRate:
                line.baud = BaudOf(*one.value);
                break;
            case kSetDataSize:
                line.dataSize = first;
                break;
            case kSetParity:
                line.parity = first;
                break;
            case kSetStopSize:
                line.stopSize = first;
                break;
            default:
                line.flowControl = first;
                break;
        }
    }
    return line;
}

}  // namespace

void NetworkDevice::AskForSettings(const RemoteLine& wanted, std::vector<uint8_t>& commands,
                                   std::vector<Awaited>& awaited) {
    using namespace rfc2217;
    auto ask = [&](bool changed, uint8_t command, std::vector<uint8_t> value, uint8_t lowest = 0,
                   uint8_t highest = 255) {
        if (changed) {
            AppendCommand(commands, command, value);
            awaited.emplace_back(command, lowest, highest);
        }
    };
    // The rate goes every time, as a local port sets its line at every Configure: only a
    // confirmation says what the line runs at (the answer at connect may be what a server
    // remembers), and the far end may take the setting itself as a sign (a pseudo-terminal's
    // reader sees each one).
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
}

bool NetworkDevice::ApplyRemoteSettings(const LineSettings& settings, PortFailure* failure) {
    using namespace rfc2217;
    if (settings.dataBits < 5 || settings.dataBits > 8) {
        failure->reason = "unsupported data bits";
        return false;
    }
    const RemoteLine wanted{settings.baud, settings.dataBits, ParityCode(settings.parity),
                            StopSizeCode(settings.stopBits), kNoFlowControl};
    std::vector<uint8_t> commands;
    std::vector<Awaited> awaited;
    AskForSettings(wanted, commands, awaited);
    if (!SendAll(failure)) {
        return false;
    }
    // Bytes sent at the old rate leave the remote line at that rate.
    WaitForLineToDrain();
    m_pending.insert(m_pending.end(), commands.begin(), commands.end());
    if (!Confirm(awaited, failure)) {
        return false;
    }
    const RemoteLine confirmed = ConfirmedLine(m_line, awaited);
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

}  // namespace network_port
