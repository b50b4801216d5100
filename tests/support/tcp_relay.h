// SPDX-License-Identifier: MIT
#pragma once
// A TCP relay on the loopback address that stands for a network between a client and a server:
// it holds each direction's bytes for a set time, and may break the connection after so many
// bytes from the client (a line that drops in the middle of an upload). One connection at a
// time; each one accepted opens its own to the server.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

class TcpRelay {
public:
    // `cutAfter` 0: never cut. A cut resets both connections.
    TcpRelay(uint16_t serverPort, std::chrono::milliseconds delay, size_t cutAfter = 0);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    uint16_t Port() const { return m_port; }
    // Bytes the client sent that reached the server.
    size_t Forwarded() const { return m_forwarded; }

private:
    void Run();

    uint16_t m_serverPort;
    std::chrono::milliseconds m_delay;
    size_t m_cutAfter;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_forwarded{0};
    std::thread m_thread;
};
