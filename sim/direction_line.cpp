// SPDX-License-Identifier: MIT
#include "direction_line.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Enough for minutes of frames; older changes say nothing about bytes still to come.
constexpr size_t kChangesKept = 4096;

}  // namespace

bool ParseDirectionWiring(const std::string& text, DirectionWiring* wiring) {
    const struct {
        const char* name;
        DirectionWiring wiring;
    } kinds[] = {
        {"rts", {DirectionWiring::Line::Rts, true}},
        {"dtr", {DirectionWiring::Line::Dtr, true}},
        {"rts-low", {DirectionWiring::Line::Rts, false}},
        {"dtr-low", {DirectionWiring::Line::Dtr, false}},
    };
    for (const auto& kind : kinds) {
        if (text == kind.name) {
            if (wiring != nullptr) {
                *wiring = kind.wiring;
            }
            return true;
        }
    }
    return false;
}

std::string DirectionWiringProblem(const std::string& text) {
    return ParseDirectionWiring(text, nullptr) ? std::string() : "rts, dtr, rts-low or dtr-low";
}

std::string DirectionHelp(const std::string& sender) {
    return "the host's adapter has no automatic direction switching: its transmitter is on "
           "while LINE is (rts, dtr) or is not (rts-low, dtr-low) asserted; bytes the host "
           "sends while it is off are lost, and the " +
           sender + "'s bytes collide while it is on (heard changed with --echo, else not at all)";
}

const char kDirectionSocketHelp[] =
    "with --direction: the datagram socket that the changes of the host's modem lines come to "
    "(docs/rs485.md)";

DirectionLine::~DirectionLine() {
    if (m_socket >= 0) {
        close(m_socket);
        unlink(m_path.c_str());
    }
}

bool DirectionLine::Open(const DirectionWiring& wiring, const std::string& path,
                         std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        *error = path + ": the path is too long for a socket";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // A socket left by an earlier run that was killed would refuse the bind.
    unlink(path.c_str());
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = path + ": " + std::strerror(errno);
        close(m_socket);
        m_socket = -1;
        return false;
    }
    m_wiring = wiring;
    m_path = path;
    // Until the host says otherwise its lines are low, as an open port holds them: an adapter
    // wired to transmit while the line is low drives the bus from the start.
    Record(std::numeric_limits<int64_t>::min(), DrivingFromLines());
    return true;
}

void DirectionLine::TakeChanges() {
    if (m_socket < 0) {
        return;
    }
    char message[128];
    for (;;) {
        const ssize_t length = recv(m_socket, message, sizeof message - 1, 0);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length < 0) {
            return;
        }
        Apply(std::string(message, static_cast<size_t>(length)));
    }
}

// A message that is none of the forms is dropped: the sender is a test's helper, and the
// bytes it then judges show the mistake.
void DirectionLine::Apply(const std::string& message) {
    long long at = 0;
    char what[16] = {};
    int first = 0;
    int second = 0;
    unsigned afterUs = 0;
    const int fields =
        std::sscanf(message.c_str(), "%lld %15s %d %d %u", &at, what, &first, &second, &afterUs);
    const std::string kind = what;
    if (fields == 3 && (kind == "rts" || kind == "dtr")) {
        (kind == "rts" ? m_rts : m_dtr) = first != 0;
    } else if (fields == 5 && kind == "rs485") {
        m_kernelMode = true;
        m_rtsOnSend = first != 0;
        m_rtsAfterSend = second != 0;
        m_afterNs = int64_t{afterUs} * 1000;
        m_rts = m_rtsAfterSend;
    } else if (fields == 2 && kind == "rs485" && message.ends_with(" off")) {
        m_kernelMode = false;
    } else {
        return;
    }
    Record(at, DrivingFromLines());
}

bool DirectionLine::DrivingFromLines() const {
    const bool asserted = m_wiring.line == DirectionWiring::Line::Rts ? m_rts : m_dtr;
    return asserted == m_wiring.onWhenAsserted;
}

void DirectionLine::Record(int64_t at, bool driving) {
    // A change stamped before one already recorded (two senders) takes its place in time.
    while (!m_changes.empty() && m_changes.back().at > at) {
        m_changes.pop_back();
    }
    if (DrivingAt(at) != driving) {
        m_changes.push_back({at, driving});
    }
    if (m_changes.size() > kChangesKept) {
        m_changes.pop_front();
    }
}

void DirectionLine::HostByte(int64_t startNs, int64_t endNs) {
    if (!m_kernelMode || m_wiring.line != DirectionWiring::Line::Rts) {
        return;
    }
    const auto drivingAt = [this](bool rts) { return rts == m_wiring.onWhenAsserted; };
    // The kernel raises RTS before the first byte of a burst (delaying it by the delay before
    // send, which a pty cannot show) and lowers it the delay after the last one.
    Record(startNs, drivingAt(m_rtsOnSend));
    m_changes.push_back({endNs + m_afterNs, drivingAt(m_rtsAfterSend)});
}

bool DirectionLine::DrivingAt(int64_t at) const {
    bool driving = false;
    for (const Change& change : m_changes) {
        if (change.at > at) {
            break;
        }
        driving = change.driving;
    }
    return driving;
}

bool DirectionLine::DrivenThroughout(int64_t startNs, int64_t endNs) const {
    if (!DrivingAt(startNs)) {
        return false;
    }
    for (const Change& change : m_changes) {
        if (change.at > startNs && change.at < endNs && !change.driving) {
            return false;
        }
    }
    return true;
}

bool DirectionLine::DrivenDuring(int64_t startNs, int64_t endNs) const {
    if (DrivingAt(startNs)) {
        return true;
    }
    for (const Change& change : m_changes) {
        if (change.at > startNs && change.at < endNs && change.driving) {
            return true;
        }
    }
    return false;
}
