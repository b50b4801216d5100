// SPDX-License-Identifier: MIT
#include "adapter_echo.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

uint8_t AdapterEcho::Of(uint8_t byte) {
    return ++m_echoed == m_collideAt ? static_cast<uint8_t>(byte ^ 0xFF) : byte;
}

bool AdapterEcho::Echo(int fd, const uint8_t* bytes, size_t count, std::string* error) {
    if (!m_on) {
        return true;
    }
    std::vector<uint8_t> echo(bytes, bytes + count);
    for (uint8_t& byte : echo) {
        byte = Of(byte);
    }
    size_t done = 0;
    while (done < echo.size()) {
        const ssize_t written = write(fd, echo.data() + done, echo.size() - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno == EAGAIN) {
            // The host reads its line all the time: the pty empties.
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, 100);
            continue;
        }
        *error = std::string("echoing to the pty: ") + std::strerror(errno);
        return false;
    }
    return true;
}
