// SPDX-License-Identifier: MIT
// POSIX side of the modem lines: TIOCMBIS raises a line, TIOCMBIC lowers it.

#include <sys/ioctl.h>
#include <termios.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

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

bool SetDriverDirection(intptr_t handle, const DirectionControl& control, std::string* said) {
#if defined(__linux__) && defined(TIOCSRS485) && defined(SER_RS485_ENABLED)
    if (control.line && *control.line != ModemLine::Rts) {
        *said = "the kernel's RS-485 mode drives RTS only";
        return false;
    }
    serial_rs485 wanted{};
    if (control.line) {
        // RTS's level while sending and after: asserted (1) turns a transmitter on that is
        // wired to transmit while the line is asserted.
        wanted.flags = SER_RS485_ENABLED |
                       (control.onWhenAsserted ? SER_RS485_RTS_ON_SEND : SER_RS485_RTS_AFTER_SEND);
        wanted.delay_rts_before_send = static_cast<__u32>(control.delayBeforeMs);
        wanted.delay_rts_after_send = static_cast<__u32>(control.delayAfterMs);
    }
    serial_rs485 granted = wanted;
    // The driver hands back what it took, with what it cannot do reverted.
    if (ioctl(static_cast<int>(handle), TIOCSRS485, &granted) != 0) {
        *said = std::string("the driver has no RS-485 mode (") + std::strerror(errno) + ")";
        return false;
    }
    const __u32 levels = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND;
    if ((granted.flags & levels) != (wanted.flags & levels)) {
        *said = "the driver did not take the RS-485 mode as asked";
        return false;
    }
    *said = "the kernel's RS-485 mode drives RTS (" +
            std::string(control.onWhenAsserted ? "asserted" : "not asserted") +
            " while sending), delays " + std::to_string(granted.delay_rts_before_send) +
            " ms before and " + std::to_string(granted.delay_rts_after_send) + " ms after";
    return true;
#else
    (void)handle;
    (void)control;
    *said = "no RS-485 mode on this system";
    return false;
#endif
}

// tcdrain returns once the last byte's stop bit has left the UART.
bool DrainOutput(intptr_t handle, PortFailure* failure) {
    int result = 0;
    do {
        result = tcdrain(static_cast<int>(handle));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        failure->reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace port_backend
