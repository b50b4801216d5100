// SPDX-License-Identifier: MIT
#include "support/direction_sender.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

std::string Stamp() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

}  // namespace

bool DirectionSender::Set(const char* line, bool asserted) const {
    return Send(Stamp() + " " + line + (asserted ? " 1" : " 0"));
}

bool DirectionSender::KernelMode(bool rtsOnSend, bool rtsAfterSend, unsigned delayAfterUs) const {
    return Send(Stamp() + " rs485 " + (rtsOnSend ? "1 " : "0 ") + (rtsAfterSend ? "1 " : "0 ") +
                std::to_string(delayAfterUs));
}

bool DirectionSender::Send(const std::string& change) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const ssize_t sent = sendto(fd, change.data(), change.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    return sent == static_cast<ssize_t>(change.size());
}
