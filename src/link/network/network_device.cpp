// SPDX-License-Identifier: MIT
// The bytes of a network port: gathered, sent, received, and the connection's end.

#include "link/network/network_device.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace network_port {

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
    if (settings.baud != kRawTcpBaud || settings.dataBits != 8 || settings.parity != Parity::None ||
        settings.stopBits != StopBits::One) {
        failure->reason = "a tcp:// port keeps the line settings its server was given (taken as " +
                          std::to_string(kRawTcpBaud) + " 8N1): " + std::to_string(settings.baud) +
                          " baud needs rfc2217://";
        return false;
    }
    return true;
}

bool NetworkDevice::Write(std::span<const uint8_t> bytes, size_t* taken, PortFailure* failure) {
    *taken = 0;
    if (!Usable(failure)) {
        return false;
    }
    // What earlier writes could not send goes first, so the gathering stays bounded.
    if (m_pending.size() >= kSendChunk && !SendPending(kWriteWaitSliceMs, failure)) {
        return false;  // a time-out, which the caller waits out in slices, or a failure
    }
    for (const uint8_t byte : bytes) {
        if (Rfc2217()) {
            rfc2217::AppendData(m_pending, byte);
        } else {
            m_pending.push_back(byte);
        }
    }
    m_pendingData += bytes.size();
    *taken = bytes.size();
    return true;
}

bool NetworkDevice::Flush(PortFailure* failure) {
    return SendPending(kWriteWaitSliceMs, failure);
}

bool NetworkDevice::ReadByte(uint8_t* byte, ReadWait wait, PortFailure* failure) {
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
    if (wait <= kReadAtOnce) {
        return Pump(0, failure) && take();
    }
    const Clock::time_point deadline =
        Clock::now() + wait + std::chrono::milliseconds(AllowanceMs());
    for (;;) {
        if (!Pump(MsUntil(deadline), failure)) {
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

}  // namespace network_port
