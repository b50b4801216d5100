// SPDX-License-Identifier: MIT
// CSerialPort's modem lines, for boards whose reset is wired to DTR or RTS.

#include "link/bootloader_link.h"
#include "link/port_backend.h"

namespace {

const char* LineName(ModemLine line) {
    return line == ModemLine::Dtr ? "DTR" : "RTS";
}

}  // namespace

bool CSerialPort::PulseModemLine(ModemLine line, int milliseconds) {
    port_backend::PortFailure failure;
    if (!IsOpen()) {
        failure.reason = "the port is not open";
    } else if (port_backend::SetModemLine(m_hComm, line, true, &failure)) {
        platform::Sleep(milliseconds);
        if (port_backend::SetModemLine(m_hComm, line, false, &failure)) {
            return true;
        }
    }
    m_lastError = std::string("cannot pulse ") + LineName(line) + " on " + m_portLabel + ": " +
                  failure.reason;
    return false;
}
