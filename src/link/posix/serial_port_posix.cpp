// SPDX-License-Identifier: MIT
// POSIX backend of CSerialPort: termios in raw 8N1 mode, waits with poll() on the monotonic
// clock, exclusive use through TIOCEXCL and flock() (other programs honour either).

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "link/port_backend.h"

namespace port_backend {
namespace {

using Clock = std::chrono::steady_clock;

int Fd(intptr_t handle) {
    return static_cast<int>(handle);
}

bool BaudToSpeed(uint32_t baud, speed_t* speed) {
    struct Entry {
        uint32_t baud;
        speed_t speed;
    };
    static constexpr Entry kSpeeds[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000},
    };
    for (const Entry& entry : kSpeeds) {
        if (entry.baud == baud) {
            *speed = entry.speed;
            return true;
        }
    }
    return false;
}

bool DataBitsFlag(uint8_t dataBits, tcflag_t* flag) {
    switch (dataBits) {
        case 5:
            *flag = CS5;
            return true;
        case 6:
            *flag = CS6;
            return true;
        case 7:
            *flag = CS7;
            return true;
        case 8:
            *flag = CS8;
            return true;
        default:
            return false;
    }
}

// The errors that mean the device itself is gone, not that it refused one request.
bool IsLostDevice(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

void Fail(PortFailure* failure, int error) {
    failure->lost = IsLostDevice(error);
    failure->reason = std::strerror(error);
}

void Fail(PortFailure* failure, bool lost, std::string reason) {
    failure->lost = lost;
    failure->reason = std::move(reason);
}

enum class WaitResult { Ready, TimedOut, Failed };

// Waits up to waitMs for `events`. POLLHUP, POLLERR or POLLNVAL without data
// mean the far end is gone: that is reported at once instead of being waited out.
WaitResult WaitFor(int fd, short events, int waitMs, PortFailure* failure) {
    pollfd pfd{fd, events, 0};
    int ready = 0;
    do {
        ready = poll(&pfd, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        Fail(failure, errno);
        return WaitResult::Failed;
    }
    if (ready == 0) {
        return WaitResult::TimedOut;
    }
    if ((pfd.revents & events) != 0) {
        return WaitResult::Ready;
    }
    Fail(failure, true, "the line hung up");
    return WaitResult::Failed;
}

}  // namespace

std::string DefaultDevicePath(unsigned portNumber) {
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

intptr_t OpenDevice(const std::string& path, PortFailure* failure) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        Fail(failure, code);
        if (code == EACCES) {
            failure->reason += " (add your user to the dialout group, then log in again)";
        }
        return kInvalidHandle;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Fail(failure, false, "port busy, another program holds it");
        close(fd);
        return kInvalidHandle;
    }
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        Fail(failure, errno);
        close(fd);
        return kInvalidHandle;
    }
    return fd;
}

void CloseDevice(intptr_t handle) {
    const int fd = Fd(handle);
    ioctl(fd, TIOCNXCL);
    close(fd);  // also releases the flock
}

std::string RequestLowLatency(intptr_t handle) {
#if defined(__linux__) && defined(TIOCGSERIAL) && defined(ASYNC_LOW_LATENCY)
    // The serial core and the USB serial drivers take ASYNC_LOW_LATENCY as "push every
    // received byte to the reader now"; on FTDI adapters it also sets the latency timer to
    // 1 ms. Pseudo-terminals and some drivers have no such setting: nothing is lost then.
    const int fd = Fd(handle);
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return std::string("not offered (") + std::strerror(errno) + ")";
    }
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
        return "already on";
    }
    serial.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(fd, TIOCSSERIAL, &serial) != 0) {
        return std::string("refused (") + std::strerror(errno) + ")";
    }
    serial_struct applied{};
    if (ioctl(fd, TIOCGSERIAL, &applied) != 0 || (applied.flags & ASYNC_LOW_LATENCY) == 0) {
        return "refused (the driver kept its setting)";
    }
    return "granted";
#else
    (void)handle;
    return "not offered by this system";
#endif
}

bool CheckSerialLine(intptr_t handle, PortFailure* failure) {
    termios tio{};
    if (tcgetattr(Fd(handle), &tio) == 0) {
        return true;
    }
    const int code = errno;
    Fail(failure, code);
    // ENOTTY's own words ("Inappropriate ioctl for device") name no cause a user would know.
    struct stat status {};
    if (code == ENOTTY) {
        const bool regular = fstat(Fd(handle), &status) == 0 && S_ISREG(status.st_mode);
        failure->reason = regular ? "not a serial line but a regular file" : "not a serial line";
    }
    return false;
}

bool ApplyLineSettings(intptr_t handle, const LineSettings& settings, PortFailure* failure) {
    const int fd = Fd(handle);
    termios tio{};
    speed_t speed = 0;
    tcflag_t dataFlag = 0;
    if (tcgetattr(fd, &tio) != 0) {
        Fail(failure, errno);
        return false;
    }
    if (!BaudToSpeed(settings.baud, &speed)) {
        Fail(failure, false, std::to_string(settings.baud) + " baud is not supported");
        return false;
    }
    // Mark and space parity and 1.5 stop bits have no portable termios form.
    if (!DataBitsFlag(settings.dataBits, &dataFlag) || settings.parity == Parity::Mark ||
        settings.parity == Parity::Space || settings.stopBits == StopBits::OneAndHalf) {
        Fail(failure, false, "unsupported data bits, parity or stop bits");
        return false;
    }
    // Raw bytes both ways: no translation, no echo, no signals, no software flow control.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | INPCK | IGNPAR);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    // No hardware handshake; the modem lines are not ours to watch.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= dataFlag | CREAD | CLOCAL;
    if (settings.parity != Parity::None) {
        tio.c_cflag |= PARENB | (settings.parity == Parity::Odd ? PARODD : 0);
    }
    if (settings.stopBits == StopBits::Two) {
        tio.c_cflag |= CSTOPB;
    }
    // Reads are paced by poll(), never by the driver. VMIN 1 on a non-blocking descriptor
    // makes an empty line EAGAIN, so that a read of 0 bytes always means a hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // TCSADRAIN: bytes still going out (the wake-up) leave at the old rate.
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(fd, TCSADRAIN, &tio) != 0) {
        Fail(failure, errno);
        return false;
    }
    // tcsetattr succeeds when any one change took, so check the rate really is in force.
    termios applied{};
    if (tcgetattr(fd, &applied) != 0) {
        Fail(failure, errno);
        return false;
    }
    if (cfgetospeed(&applied) != speed) {
        Fail(failure, false, "the driver did not take " + std::to_string(settings.baud) + " baud");
        return false;
    }
    // DTR and RTS inactive. Pseudo-terminals have no modem lines (ENOTTY): nothing to lower.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        Fail(failure, errno);
        return false;
    }
    return true;
}

// Reads wait with poll() for the time each is given: nothing to tell the driver.
bool ApplyReadWait(intptr_t /*handle*/, ReadWait /*wait*/, PortFailure* /*failure*/) {
    return true;
}

bool Write(intptr_t handle, std::span<const uint8_t> bytes, size_t* taken, PortFailure* failure) {
    const int fd = Fd(handle);
    *taken = 0;
    while (*taken < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + *taken, bytes.size() - *taken);
        if (written > 0) {
            *taken += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN) {
            Fail(failure, errno);
            return false;
        }
        // The driver's queue is full: the rest goes once it has room, or the wait ends.
        if (WaitFor(fd, POLLOUT, kWriteWaitSliceMs, failure) != WaitResult::Ready) {
            return false;
        }
    }
    return true;
}

bool ReadByte(intptr_t handle, uint8_t* byte, ReadWait wait, PortFailure* failure) {
    const int fd = Fd(handle);
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const ssize_t got = read(fd, byte, 1);
        if (got == 1) {
            return true;
        }
        if (got == 0) {
            Fail(failure, true, "the line hung up");
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            Fail(failure, errno);
            return false;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (WaitFor(fd, POLLIN, static_cast<int>(left.count()), failure) != WaitResult::Ready) {
            return false;
        }
    }
}

}  // namespace port_backend
