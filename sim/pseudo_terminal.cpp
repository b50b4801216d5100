// SPDX-License-Identifier: MIT
#include "pseudo_terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

#include "line_rates.h"

namespace {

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
    // not get its bytes echoed back or turned into signals. Hosts keep the EXTPROC bit, which
    // makes each of their tcsetattr() calls a status in the master's packet mode.
    cfmakeraw(&tio);
    tio.c_lflag |= EXTPROC;
    const int packetMode = 1;
    if (tcsetattr(m_slave, TCSANOW, &tio) != 0 || ioctl(m_master, TIOCPKT, &packetMode) != 0) {
        *error = ErrnoText("pty settings");
        Close();
        return false;
    }
    HoldHostOutput();
    // Watched only now: our own descriptor is not a host's.
    m_hostWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_hostWatch < 0 || inotify_add_watch(m_hostWatch, name, IN_OPEN | IN_CLOSE) < 0) {
        *error = ErrnoText("inotify on the pty");
        Close();
        return false;
    }
    return true;
}

void PseudoTerminal::OnHostsChanged() {
    alignas(inotify_event) char buffer[4096];
    bool closed = false;
    for (;;) {
        const ssize_t length = read(m_hostWatch, buffer, sizeof buffer);
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_OPEN) != 0) {
                ++m_hostsOpen;
            } else if ((event->mask & (IN_CLOSE | IN_Q_OVERFLOW)) != 0) {
                closed = true;
            }
        }
    }
    if (!closed) {
        return;
    }
    // inotify merges an event with a like one still queued before it, so two opens or two
    // closes in quick succession count once: after a close, ask who really holds the slave.
    m_hostsOpen = CountHosts();
    if (m_hostsOpen == 0) {
        ioctl(m_slave, TIOCNXCL);
        // The next host's first bytes wait until its rate is known.
        HoldHostOutput();
    }
}

// The descriptors of other processes open on our slave, found through /proc. A process of
// another user is not visible to a target without privileges; its descriptors go uncounted.
unsigned PseudoTerminal::CountHosts() const {
    struct stat slave {};
    if (fstat(m_slave, &slave) != 0) {
        return 0;
    }
    const std::string self = std::to_string(getpid());
    unsigned hosts = 0;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) {
        return 0;
    }
    while (const dirent* process = readdir(processes)) {
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0])) ||
            self == process->d_name) {
            continue;
        }
        const std::string fdPath = std::string("/proc/") + process->d_name + "/fd";
        DIR* fds = opendir(fdPath.c_str());
        if (fds == nullptr) {
            continue;
        }
        while (const dirent* fd = readdir(fds)) {
            struct stat file {};
            if (fd->d_name[0] != '.' && fstatat(dirfd(fds), fd->d_name, &file, 0) == 0 &&
                S_ISCHR(file.st_mode) && file.st_rdev == slave.st_rdev) {
                ++hosts;
            }
        }
        closedir(fds);
    }
    closedir(processes);
    return hosts;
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
    if (m_hostWatch >= 0) {
        close(m_hostWatch);
        m_hostWatch = -1;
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

PseudoTerminal::Input PseudoTerminal::Read(uint8_t* buffer, size_t size) {
    for (;;) {
        // The kernel hands out a pending status before any data, also before data written
        // earlier; a read that finds no data first completes the kernel's queued transfer
        // from the slave, so Nothing means nothing the host wrote so far is still on its way.
        const ssize_t count = read(m_master, buffer, size);
        if (count > 0 && buffer[0] == TIOCPKT_DATA) {
            return {Input::Kind::Data, buffer + 1, static_cast<size_t>(count - 1)};
        }
        if (count > 0 && (buffer[0] & TIOCPKT_IOCTL) != 0) {
            return {Input::Kind::RateChange};
        }
        if (count > 0 || (count < 0 && errno == EINTR)) {
            // Other statuses (our own holds and releases among them) are no news.
            continue;
        }
        if (count == 0) {
            return {Input::Kind::HungUp};
        }
        return {errno == EAGAIN ? Input::Kind::Nothing : Input::Kind::Failed};
    }
}

void PseudoTerminal::HoldHostOutput() {
    if (!m_held && tcflow(m_slave, TCOOFF) == 0) {
        m_held = true;
    }
}

void PseudoTerminal::FreezeHostOutput() {
    HoldHostOutput();
    m_frozen = true;
}

void PseudoTerminal::ReleaseHostOutput() {
    if (m_held && !m_frozen && tcflow(m_slave, TCOON) == 0) {
        m_held = false;
    }
}

void PseudoTerminal::KeepReportingRateChanges() {
    termios tio{};
    if (tcgetattr(m_slave, &tio) == 0 && (tio.c_lflag & EXTPROC) == 0) {
        tio.c_lflag |= EXTPROC;
        tcsetattr(m_slave, TCSANOW, &tio);
    }
}

uint32_t PseudoTerminal::LineRate() const {
    termios tio{};
    if (m_master < 0 || tcgetattr(m_master, &tio) != 0) {
        return 0;
    }
    return BaudOfSpeed(cfgetospeed(&tio));
}
