// SPDX-License-Identifier: MIT
// Winsock for a network port: non-blocking sockets, every wait a select().

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <mutex>

#include "link/network/network_socket.h"
#include "platform/win32/system_message.h"

namespace network_socket {
namespace {

SOCKET Handle(Socket socket) {
    return static_cast<SOCKET>(socket);
}

// Winsock is started once for the process and left running: a port may open at any time.
bool StartWinsock(PortFailure* failure) {
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        WSADATA data{};
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0) {
        failure->reason = "Winsock did not start (" + SystemMessage(static_cast<DWORD>(result)) +
                          ")";
        return false;
    }
    return true;
}

std::string LastSocketError() {
    return SystemMessage(static_cast<DWORD>(WSAGetLastError()));
}

void Broken(PortFailure* failure, std::string reason) {
    failure->lost = true;
    failure->reason = std::move(reason);
}

// 1 ready, 0 time-out, -1 error. `write` waits to send, otherwise to receive.
int WaitFor(SOCKET socket, bool write, int waitMs, bool* failed = nullptr) {
    fd_set ready;
    fd_set errors;
    FD_ZERO(&ready);
    FD_ZERO(&errors);
    FD_SET(socket, &ready);
    FD_SET(socket, &errors);
    timeval limit{waitMs / 1000, waitMs % 1000 * 1000};
    const int count = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &errors,
                             waitMs < 0 ? nullptr : &limit);
    if (count == SOCKET_ERROR) {
        return -1;
    }
    if (failed != nullptr) {
        *failed = FD_ISSET(socket, &errors) != 0;
    }
    return count > 0 ? 1 : 0;
}

std::string AddressText(const sockaddr* address, size_t length) {
    char text[INET6_ADDRSTRLEN] = {};
    DWORD size = sizeof text;
    sockaddr_storage copy{};
    std::memcpy(&copy, address, length);
    // The port is not part of the text: clear it so that the system leaves it out.
    if (address->sa_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&copy)->sin6_port = 0;
    } else {
        reinterpret_cast<sockaddr_in*>(&copy)->sin_port = 0;
    }
    if (WSAAddressToStringA(reinterpret_cast<sockaddr*>(&copy), static_cast<DWORD>(length),
                            nullptr, text, &size) != 0) {
        return "?";
    }
    return address->sa_family == AF_INET6 ? std::string("[") + text + "]" : std::string(text);
}

}  // namespace

std::vector<Endpoint> Resolve(const std::string& host, uint16_t port, PortFailure* failure) {
    std::vector<Endpoint> endpoints;
    if (!StartWinsock(failure)) {
        return endpoints;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (code != 0) {
        failure->reason = SystemMessage(static_cast<DWORD>(code));
        return endpoints;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(entry->ai_addr);
        endpoints.push_back({entry->ai_family,
                             std::vector<uint8_t>(bytes, bytes + entry->ai_addrlen),
                             AddressText(entry->ai_addr, entry->ai_addrlen)});
    }
    freeaddrinfo(found);
    return endpoints;
}

Socket Connect(const Endpoint& endpoint, int waitMs, PortFailure* failure, bool* refused) {
    if (!StartWinsock(failure)) {
        return kNoSocket;
    }
    const SOCKET handle = socket(endpoint.family, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET) {
        failure->reason = LastSocketError();
        return kNoSocket;
    }
    u_long nonBlocking = 1;
    ioctlsocket(handle, FIONBIO, &nonBlocking);
    const BOOL on = TRUE;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    const auto* address = reinterpret_cast<const sockaddr*>(endpoint.address.data());
    int error = 0;
    if (connect(handle, address, static_cast<int>(endpoint.address.size())) == SOCKET_ERROR) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            bool failed = false;
            const int ready = WaitFor(handle, true, waitMs, &failed);
            int length = sizeof error;
            if (ready < 0) {
                error = WSAGetLastError();
            } else if (ready == 0) {
                closesocket(handle);
                return kNoSocket;
            } else if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                  &length) != 0) {
                error = WSAGetLastError();
            } else if (failed && error == 0) {
                error = WSAECONNREFUSED;
            }
        }
    }
    if (error != 0) {
        *refused = error == WSAECONNREFUSED;
        failure->reason = SystemMessage(static_cast<DWORD>(error));
        closesocket(handle);
        return kNoSocket;
    }
    return static_cast<Socket>(handle);
}

long Send(Socket socket, const uint8_t* bytes, size_t count, int waitMs, PortFailure* failure) {
    const SOCKET handle = Handle(socket);
    for (;;) {
        const int sent =
            send(handle, reinterpret_cast<const char*>(bytes), static_cast<int>(count), 0);
        if (sent != SOCKET_ERROR) {
            return sent;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            Broken(failure, LastSocketError());
            return -1;
        }
        const int ready = WaitFor(handle, true, waitMs);
        if (ready < 0) {
            Broken(failure, LastSocketError());
            return -1;
        }
        if (ready == 0) {
            return 0;
        }
    }
}

long Receive(Socket socket, uint8_t* buffer, size_t size, int waitMs, PortFailure* failure) {
    const SOCKET handle = Handle(socket);
    const int ready = WaitFor(handle, false, waitMs);
    if (ready < 0) {
        Broken(failure, LastSocketError());
        return -1;
    }
    if (ready == 0) {
        return 0;
    }
    const int got = recv(handle, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
    if (got > 0) {
        return got;
    }
    if (got == 0) {
        Broken(failure, "the server closed the connection");
        return -1;
    }
    if (WSAGetLastError() == WSAEWOULDBLOCK) {
        return 0;
    }
    Broken(failure, LastSocketError());
    return -1;
}

void Close(Socket socket) {
    closesocket(Handle(socket));
}

}  // namespace network_socket
