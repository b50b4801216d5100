// SPDX-License-Identifier: MIT
#include "support/tcp_relay.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "support/ser2net_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest a poll sleeps, so that the relay sees a stop request soon.
constexpr int kPollSliceMs = 20;

struct Held {
    Clock::time_point due;
    std::vector<uint8_t> bytes;
};

// One direction: what came from one socket, held until due, then written to the other.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Held> held;
};

int ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void NoDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Closes with a reset rather than an orderly end, as a line that broke would look.
void Reset(int fd) {
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

bool Release(Direction& direction) {
    while (!direction.held.empty() && direction.held.front().due <= Clock::now()) {
        const std::vector<uint8_t>& bytes = direction.held.front().bytes;
        if (send(direction.to, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            return false;
        }
        direction.held.pop_front();
    }
    return true;
}

int MsUntilDue(const Direction& a, const Direction& b) {
    int wait = kPollSliceMs;
    for (const Direction* direction : {&a, &b}) {
        if (!direction->held.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                direction->held.front().due - Clock::now());
            wait = std::min(wait, static_cast<int>(std::max<long>(0, left.count())));
        }
    }
    return wait;
}

}  // namespace

TcpRelay::TcpRelay(uint16_t serverPort, std::chrono::milliseconds delay, size_t cutAfter)
    : m_serverPort(serverPort), m_delay(delay), m_cutAfter(cutAfter) {
    m_listener = ListenOnLoopback(&m_port);
    m_thread = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
    m_stop = true;
    m_thread.join();
    close(m_listener);
}

void TcpRelay::Run() {
    Direction up;    // client to server
    Direction down;  // server to client
    size_t cutAt = m_cutAfter;  // only the first connection is cut
    auto end = [&](bool reset) {
        for (const int fd : {up.from, up.to}) {
            if (fd >= 0) {
                reset ? Reset(fd) : static_cast<void>(close(fd));
            }
        }
        up = Direction{};
        down = Direction{};
    };
    while (!m_stop) {
        pollfd fds[3] = {{m_listener, POLLIN, 0}, {up.from, POLLIN, 0}, {down.from, POLLIN, 0}};
        if (poll(fds, 3, MsUntilDue(up, down)) < 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = up.from < 0 && client >= 0 ? ConnectLoopback(m_serverPort) : -1;
            if (server < 0) {
                if (client >= 0) {
                    close(client);
                }
            } else {
                NoDelay(client);
                NoDelay(server);
                up = {client, server, {}};
                down = {server, client, {}};
            }
        }
        bool ended = false;
        for (Direction* direction : {&up, &down}) {
            const short events = direction == &up ? fds[1].revents : fds[2].revents;
            if (direction->from < 0 || events == 0) {
                continue;
            }
            uint8_t buffer[4096];
            const ssize_t got = recv(direction->from, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) {
                ended = true;
                break;
            }
            size_t take = static_cast<size_t>(got);
            if (direction == &up && cutAt > 0) {
                take = std::min(take, cutAt - m_forwarded);
            }
            direction->held.push_back(
                {Clock::now() + m_delay, std::vector<uint8_t>(buffer, buffer + take)});
            if (direction == &up) {
                m_forwarded += take;
            }
        }
        if (ended) {
            end(false);
            continue;
        }
        if (!Release(up) || !Release(down)) {
            end(false);
            continue;
        }
        if (cutAt > 0 && m_forwarded >= cutAt && up.held.empty()) {
            end(true);
            cutAt = 0;
        }
    }
    end(false);
}
