// SPDX-License-Identifier: MIT
#pragma once
// The system's TCP sockets as a network port uses them (POSIX sockets, Winsock): each call
// waits at most as long as it is told, and a failure says why in the system's words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/line_device.h"

namespace network_socket {

using Socket = intptr_t;
constexpr Socket kNoSocket = -1;

// One address a name resolved to, as the system's socket address, and as a user reads it.
struct Endpoint {
    int family = 0;
    std::vector<uint8_t> address;
    std::string text;  // "127.0.0.1", "[::1]"
};

// The addresses of `host` (a name or a numeric address) for TCP to `port`. This may wait on
// the system's resolver for as long as it takes: the caller bounds it.
std::vector<Endpoint> Resolve(const std::string& host, uint16_t port, PortFailure* failure);

// Connects within `waitMs`, with TCP_NODELAY (a frame must not wait for the acknowledgement
// of the one before); kNoSocket with the reason otherwise (no reason for a time-out), and
// `*refused` when nothing listens there.
Socket Connect(const Endpoint& endpoint, int waitMs, PortFailure* failure, bool* refused);

// Sends what the connection takes within `waitMs`: the count sent (0 for none, a time-out),
// or -1 with the reason when the connection is broken.
long Send(Socket socket, const uint8_t* bytes, size_t count, int waitMs, PortFailure* failure);

// Waits up to `waitMs` (0: only looks) for bytes: the count read, 0 when none came, -1 with
// the reason when the connection is broken or the server closed it.
long Receive(Socket socket, uint8_t* buffer, size_t size, int waitMs, PortFailure* failure);

void Close(Socket socket);

}  // namespace network_socket
