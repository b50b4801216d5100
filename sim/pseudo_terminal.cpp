#include "pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

uint32_t BaudOfSpeed(speed_t speed) {
    struct Entry {
        speed_t speed;
        uint32_t baud;
    };
    static constexpr Entry kRates[] = {
        {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
        {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
        {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
        {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
        {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
        {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
        {B1500000, 1500000}, {B2000000, 2000000},
    };
    for (const Entry& entry : kRates) {
        if (entry.speed == speed) {
            return entry.baud;
        }
    }
    return 0;
}

std::string ErrnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

PseudoTerminal::~PseudoTerminal() {
    Close();
}

bool PseudoTerminal::Open(std::string* error) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0) {
        *error = ErrnoText("posix_openpt");
        return false;
    }
    char name[PATH_MAX] = {};
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
        ptsname_r(m_master, name, sizeof name) != 0) {
        *error = ErrnoText("pseudo-terminal setup");
        Close();
        return false;
    }
    m_slavePath = name;
    m_slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (m_slave < 0 || tcgetattr(m_slave, &tio) != 0) {
        *error = ErrnoText(name);
        Close();
        return false;
    }
    // Raw from the start: a host that opens the port and writes before configuring it must
    // not get its bytes echoed back or turned into signals.
    cfmakeraw(&tio);
    if (tcsetattr(m_slave, TCSANOW, &tio) != 0) {
        *error = ErrnoText("tcsetattr");
        Close();
        return false;
    }
    return true;
}

bool PseudoTerminal::Link(const std::string& path, std::string* error) {
    if (symlink(m_slavePath.c_str(), path.c_str()) != 0) {
        *error = ErrnoText(path.c_str());
        return false;
    }
    m_linkPath = path;
    return true;
}

void PseudoTerminal::Close() {
    if (!m_linkPath.empty()) {
        // Only our own link: someone may have replaced it meanwhile.
        char target[PATH_MAX] = {};
        const ssize_t length = readlink(m_linkPath.c_str(), target, sizeof target - 1);
        if (length > 0 && m_slavePath == std::string(target, static_cast<size_t>(length))) {
            unlink(m_linkPath.c_str());
        }
        m_linkPath.clear();
    }
    if (m_master >= 0) {
        close(m_master);
        m_master = -1;
    }
    if (m_slave >= 0) {
        close(m_slave);
        m_slave = -1;
    }
}

uint32_t PseudoTerminal::LineRate() const {
    termios tio{};
    if (m_master < 0 || tcgetattr(m_master, &tio) != 0) {
        return 0;
    }
    return BaudOfSpeed(cfgetospeed(&tio));
}
