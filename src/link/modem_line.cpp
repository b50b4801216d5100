// SPDX-License-Identifier: MIT
// CSerialPort's modem lines, for boards whose reset is wired to DTR or RTS.

#include "link/bootloader_link.h"
#include "link/line_device.h"

namespace {

const char* LineName(ModemLine line) {
    return line == ModemLine::Dtr ? "DTR" : "RTS";
}

}  // namespace

PortResult CSerialPort::PulseModemLine(ModemLine line, int milliseconds) {
    PortFailure failure;
    if (m_device == nullptr) {
        failure.reason = "the port is not open";
    } else if (m_device->SetModemLine(line, true, &failure)) {
        platform::Sleep(milliseconds);
        if (m_device->SetModemLine(line, false, &failure)) {
            return {};
        }
    }
    m_lastError = std::string("cannot pulse ") + LineName(line) + " on " + m_portLabel + ": " +
                  failure.reason;
    return PortResult{failure.lost ? PortError::Lost : PortError::Refused, failure.reason,
                      m_lastError};
}
