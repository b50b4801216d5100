// SPDX-License-Identifier: MIT
// POSIX side of the modem lines: TIOCMBIS raises a line, TIOCMBIC lowers it.

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "link/port_backend.h"

namespace port_backend {

bool SetModemLine(intptr_t handle, ModemLine line, bool active, PortFailure* failure) {
    const int bits = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    // A pseudo-terminal has no modem lines and says ENOTTY: unlike Configure, which only
    // wants them low, a pulse that cannot happen is a failure to report.
    if (ioctl(static_cast<int>(handle), active ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
        failure->reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace port_backend
