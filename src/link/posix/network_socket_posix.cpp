// SPDX-License-Identifier: MIT
// POSIX sockets for a network port: non-blocking descriptors, every wait a poll().

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/network/network_socket.h"

namespace network_socket {
namespace {

int Fd(Socket socket) {
    return static_cast<int>(socket);
}

// Once a connection fails it stays failed: every error on it is a line that broke.
void Broken(PortFailure* failure, std::string reason) {
    failure->lost = true;
    failure->reason = std::move(reason);
}

// 1 ready, 0 time-out, -1 error (errno set).
int WaitFor(int fd, short events, int waitMs) {
    pollfd pfd{fd, events, 0};
    int ready = 0;
    do {
        ready = poll(&pfd, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
        return std::string("[") + text + "]";
    }
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
              sizeof text);
    return text;
}

}  // namespace

std::vector<Endpoint> Resolve(const std::string& host, uint16_t port, PortFailure* failure) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    std::vector<Endpoint> endpoints;
    if (code != 0) {
        failure->reason = code == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(code);
        return endpoints;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(entry->ai_addr);
        endpoints.push_back({entry->ai_family, std::vector<uint8_t>(bytes, bytes + entry->ai_addrlen),
                             AddressText(entry->ai_addr)});
    }
    freeaddrinfo(found);
    return endpoints;
}

Socket Connect(const Endpoint& endpoint, int waitMs, PortFailure* failure, bool* refused) {
    const int fd = socket(endpoint.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failure->reason = std::strerror(errno);
        return kNoSocket;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const auto* address = reinterpret_cast<const sockaddr*>(endpoint.address.data());
    int error = 0;
    if (connect(fd, address, static_cast<socklen_t>(endpoint.address.size())) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            const int ready = WaitFor(fd, POLLOUT, waitMs);
            socklen_t length = sizeof error;
            if (ready < 0) {
                error = errno;
            } else if (ready == 0) {
                close(fd);
                return kNoSocket;  // a time-out: the caller names it
            } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
    }
    if (error != 0) {
        *refused = error == ECONNREFUSED;
        failure->reason = std::strerror(error);
        close(fd);
        return kNoSocket;
    }
    return fd;
}

long Send(Socket socket, const uint8_t* bytes, size_t count, int waitMs, PortFailure* failure) {
    const int fd = Fd(socket);
    for (;;) {
        // MSG_NOSIGNAL: a connection the server dropped is an error here, not SIGPIPE.
        const ssize_t sent = send(fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            return static_cast<long>(sent);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Broken(failure, std::strerror(errno));
            return -1;
        }
        const int ready = WaitFor(fd, POLLOUT, waitMs);
        if (ready < 0) {
            Broken(failure, std::strerror(errno));
            return -1;
        }
        if (ready == 0) {
            return 0;
        }
    }
}

long Receive(Socket socket, uint8_t* buffer, size_t size, int waitMs, PortFailure* failure) {
    const int fd = Fd(socket);
    const int ready = WaitFor(fd, POLLIN, waitMs);
    if (ready < 0) {
        Broken(failure, std::strerror(errno));
        return -1;
    }
    if (ready == 0) {
        return 0;
    }
    for (;;) {
        const ssize_t got = recv(fd, buffer, size, MSG_DONTWAIT);
        if (got > 0) {
            return static_cast<long>(got);
        }
        if (got == 0) {
            Broken(failure, "the server closed the connection");
            return -1;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        Broken(failure, std::strerror(errno));
        return -1;
    }
}

void Close(Socket socket) {
    close(Fd(socket));
}

}  // namespace network_socket
