// SPDX-License-Identifier: MIT
#include "support/shared_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Raw bytes both ways, at the rate given: no echo, no line editing, no translation.
bool MakeRaw(int fd, speed_t speed) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        return false;
    }
    cfmakeraw(&settings);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

speed_t SpeedOf(int fd) {
    termios settings{};
    return tcgetattr(fd, &settings) == 0 ? cfgetospeed(&settings) : B0;
}

unsigned BaudOf(speed_t speed) {
    static constexpr struct {
        speed_t speed;
        unsigned baud;
    } kRates[] = {{B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
                  {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto& rate : kRates) {
        if (rate.speed == speed) {
            return rate.baud;
        }
    }
    return 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

SharedLine::SharedLine(const std::vector<std::string>& targetDevices, bool echo) : m_echo(echo) {
    m_host = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_host < 0 || grantpt(m_host) != 0 || unlockpt(m_host) != 0 || pipe(m_stop) != 0) {
        return;
    }
    const char* name = ptsname(m_host);
    m_hostSlave = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
    if (m_hostSlave < 0 || !MakeRaw(m_hostSlave, B9600)) {
        return;
    }
    for (const std::string& device : targetDevices) {
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0 || !MakeRaw(fd, B9600)) {
            return;
        }
        m_targets.push_back(fd);
    }
    m_hostPath = name;
    m_thread = std::thread([this] { Relay(); });
}

SharedLine::~SharedLine() {
    if (m_thread.joinable()) {
        const char stop = 0;
        (void)!write(m_stop[1], &stop, 1);
        m_thread.join();
    }
    for (const int fd : m_targets) {
        close(fd);
    }
    for (const int fd : {m_hostSlave, m_host, m_stop[0], m_stop[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

std::vector<RateSpan> SharedLine::HostTraffic() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_traffic;
}

void SharedLine::Relay() {
    speed_t speed = B9600;
    std::vector<pollfd> waits;
    waits.push_back({m_stop[0], POLLIN, 0});
    waits.push_back({m_host, POLLIN, 0});
    for (const int fd : m_targets) {
        waits.push_back({fd, POLLIN, 0});
    }
    char buffer[512];
    for (;;) {
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (waits[0].revents != 0) {
            return;
        }
        if ((waits[1].revents & POLLIN) != 0) {
            const ssize_t count = read(m_host, buffer, sizeof buffer);
            // The rate the host set is read as its bytes are passed on, so each goes out at the
            // rate it was sent with (the host pauses after the wake-up before it changes rate).
            if (const speed_t now = SpeedOf(m_hostSlave); now != speed) {
                speed = now;
                for (const int fd : m_targets) {
                    MakeRaw(fd, speed);
                }
            }
            if (count > 0) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                const unsigned baud = BaudOf(speed);
                if (m_traffic.empty() || m_traffic.back().baud != baud) {
                    m_traffic.push_back({baud, {}});
                }
                m_traffic.back().bytes.insert(m_traffic.back().bytes.end(), buffer,
                                              buffer + count);
            }
            if (m_echo && count > 0) {
                WriteAll(m_host, buffer, static_cast<size_t>(count));
            }
            for (size_t i = 0; count > 0 && i < m_targets.size(); ++i) {
                if (waits[i + 2].fd >= 0) {
                    WriteAll(m_targets[i], buffer, static_cast<size_t>(count));
                }
            }
        }
        for (size_t i = 2; i < waits.size(); ++i) {
            if ((waits[i].revents & POLLIN) != 0) {
                const ssize_t count = read(waits[i].fd, buffer, sizeof buffer);
                if (count > 0) {
                    WriteAll(m_host, buffer, static_cast<size_t>(count));
                    continue;
                }
            }
            // A target that hung up leaves the line; the others stay on it.
            if ((waits[i].revents & (POLLHUP | POLLERR)) != 0) {
                waits[i].fd = -1;
            }
        }
    }
}
