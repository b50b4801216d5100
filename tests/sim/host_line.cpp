// SPDX-License-Identifier: MIT
#include "host_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "link/frame.h"

namespace {

speed_t SpeedOf(uint32_t baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            ADD_FAILURE() << "no termios speed for " << baud;
            return B9600;
    }
}

// Enough for a greeting or a few bytes of noise ahead of a reply; a babbling line still ends
// the read.
constexpr size_t kMaxSkippedBytes = 256;
// Answers to identifies sent before the one answered come this close behind it.
constexpr auto kLateAnswerQuiet = std::chrono::milliseconds(300);

}  // namespace

HostLine::HostLine(const std::string& device, uint32_t baud) {
    m_fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        ADD_FAILURE() << device << ": " << std::strerror(errno);
        return;
    }
    SetBaud(baud);
}

HostLine::~HostLine() {
    Close();
}

void HostLine::SetBaud(uint32_t baud) {
    termios tio{};
    ASSERT_EQ(tcgetattr(m_fd, &tio), 0);
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, SpeedOf(baud));
    cfsetospeed(&tio, SpeedOf(baud));
    ASSERT_EQ(tcsetattr(m_fd, TCSANOW, &tio), 0);
}

void HostLine::Write(const Bytes& bytes) {
    for (const uint8_t byte : bytes) {
        for (;;) {
            const ssize_t written = write(m_fd, &byte, 1);
            if (written == 1) {
                break;
            }
            pollfd pfd{m_fd, POLLOUT, 0};
            ASSERT_EQ(poll(&pfd, 1, 2000), 1) << "the line takes no more bytes";
        }
    }
}

size_t HostLine::WriteWithin(const Bytes& bytes, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(m_fd, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<size_t>(count);
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{m_fd, POLLOUT, 0};
        if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) != 1) {
            break;
        }
    }
    return written;
}

Bytes HostLine::Read(size_t count, std::chrono::milliseconds perByte) {
    Bytes bytes;
    while (bytes.size() < count) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(perByte.count())) != 1 || (pfd.revents & POLLIN) == 0) {
            break;
        }
        uint8_t buffer[4096];
        const size_t want = std::min(sizeof buffer, count - bytes.size());
        const ssize_t got = read(m_fd, buffer, want);
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

void HostLine::WakeUp(const Bytes& sequence, uint32_t appBaud, uint32_t bootloaderBaud) {
    SetBaud(appBaud);
    Write(sequence);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetBaud(bootloaderBaud);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Bytes HostLine::Exchange(const Bytes& frame, size_t replyLength) {
    Write(frame);
    return Read(replyLength);
}

Bytes HostLine::IdentifyUntilAnswered(const Bytes& identify, std::chrono::milliseconds interval,
                                      std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (int sent = 1; std::chrono::steady_clock::now() < end; ++sent) {
        Write(identify);
        const Bytes reply = ReadFrame(interval);
        if (reply.size() > 1 && reply[1] == REPLY_INFO) {
            if (sent > 1) {
                Read(SIZE_MAX, kLateAnswerQuiet);
            }
            return reply;
        }
    }
    return {};
}

Bytes HostLine::ReadFrame(std::chrono::milliseconds firstByte) {
    Bytes reply = Read(1, firstByte);
    for (size_t skipped = 0; !reply.empty() && reply[0] != frame::kStart; ++skipped) {
        reply = skipped < kMaxSkippedBytes ? Read(1, firstByte) : Bytes{};
    }
    if (reply.empty()) {
        return reply;
    }
    const Bytes header = Read(2);  // the code and the number of data bytes
    reply.insert(reply.end(), header.begin(), header.end());
    if (header.size() == 2) {
        const Bytes rest = Read(header[1] + 1u);  // the data and the checksum
        reply.insert(reply.end(), rest.begin(), rest.end());
    }
    return reply;
}

bool HostLine::HungUp() {
    pollfd pfd{m_fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) != 1) {
        return false;
    }
    uint8_t byte = 0;
    return (pfd.revents & POLLHUP) != 0 || read(m_fd, &byte, 1) <= 0;
}

void HostLine::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

Bytes WakeKeyword() {
    Bytes bytes = {frame::kWakeEscape};
    for (const char c : std::string(frame::kWakeKeyword)) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    return bytes;
}

Bytes WakeAddressed(unsigned address) {
    return {frame::kWakeEscape, frame::kWakeAddressed, static_cast<uint8_t>('0' + address / 100),
            static_cast<uint8_t>('0' + address / 10 % 10),
            static_cast<uint8_t>('0' + address % 10)};
}

Bytes Frame(uint8_t code, const Bytes& data) {
    Bytes bytes;
    bytes.reserve(data.size() + frame::kOverhead);
    bytes.push_back(frame::kStart);
    bytes.push_back(code);
    bytes.push_back(static_cast<uint8_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.push_back(frame::Checksum(code, static_cast<uint8_t>(data.size()), data.data()));
    return bytes;
}

Bytes Page(size_t size, uint8_t seed) {
    Bytes page(size);
    for (size_t i = 0; i < size; ++i) {
        page[i] = static_cast<uint8_t>(seed + i * 13);
    }
    return page;
}
