// SPDX-License-Identifier: MIT
#include "link/serial_port.h"

#include <cctype>
#include <chrono>
#include <cstdlib>

#include "link/direction_control.h"
#include "link/echo_check.h"
#include "link/network/network_address.h"
#include "link/port_backend.h"

namespace {

// "com7" (any case) -> 7; 0 when the name is not of that form.
unsigned ComPortNumber(const std::string& name) {
    if (name.size() < 4 || std::tolower(name[0]) != 'c' || std::tolower(name[1]) != 'o' ||
        std::tolower(name[2]) != 'm') {
        return 0;
    }
    unsigned number = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || number > 100000) {
            return 0;
        }
        number = number * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return number;
}

// A user who typed "com1" needs to see which device that was.
std::string PortLabel(const std::string& name, const std::string& device) {
    return name == device ? device : name + " (" + device + ")";
}

}  // namespace

std::string CSerialPort::MappedPortName(const std::string& name) {
    const unsigned number = ComPortNumber(name);
    if (number == 0) {
        return "";
    }
    const std::string variable = "ZENTRIK_COM" + std::to_string(number);
    const char* device = std::getenv(variable.c_str());
    return device != nullptr ? device : "";
}

std::string CSerialPort::ResolvePortName(const std::string& name) {
    const unsigned number = ComPortNumber(name);
    if (number == 0) {
        return name;
    }
    if (std::string device = MappedPortName(name); !device.empty()) {
        return device;
    }
    return port_backend::DefaultDevicePath(number);
}

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() = default;

PortResult CSerialPort::Open(const std::string& name) {
    // A second Open must not leak the handle, or the lock that goes with it.
    Close();
    const std::string device = ResolvePortName(name);
    m_portLabel = PortLabel(name, device);
    m_lastError.clear();
    m_bLost = false;
    m_baud = 0;
    m_readWait = kReadAtOnce;
    PortFailure failure;
    m_device = IsNetworkPortName(device) ? OpenNetworkLine(device, &failure)
                                         : OpenLocalLine(device, &failure);
    if (m_device != nullptr && m_direction.line) {
        if (IsNetworkPortName(device)) {
            m_device.reset();
            failure.reason = "a network port's adapter is switched by its server, not by us";
        } else {
            m_device = WithDirectionControl(std::move(m_device), m_direction, &failure);
        }
    }
    if (m_device == nullptr) {
        return Failed(failure);
    }
    m_device = WithEchoCheck(std::move(m_device), m_echoMode);
    m_lowLatency = m_device->LowLatency();
    return {};
}

PortResult CSerialPort::Configure(const LineSettings& settings) {
    if (m_device == nullptr || m_bLost) {
        return NotOpen();
    }
    PortFailure failure;
    if (!m_device->CheckSerialLine(&failure)) {
        return Failed(failure, PortError::NoSerialLine);
    }
    if (!m_device->ApplyLineSettings(settings, &failure)) {
        // A setting the device refuses is no cause of what fails later (a faster rate tried
        // and not taken): only a lost device stands as the port's latest cause.
        return Failed(failure, PortError::Refused, /*record=*/failure.lost);
    }
    m_baud = settings.baud;
    return {};
}

PortResult CSerialPort::SetReadWait(ReadWait wait) {
    if (m_device == nullptr || m_bLost) {
        return NotOpen();
    }
    PortFailure failure;
    if (!m_device->ApplyReadWait(wait, &failure)) {
        return Failed(failure);
    }
    m_readWait = wait;
    return {};
}

PortResult CSerialPort::Write(std::span<const uint8_t> bytes) {
    if (m_device == nullptr || m_bLost) {
        return NotOpen();
    }
    size_t done = 0;
    const PortResult sent =
        WriteWithinLimit([this, bytes, &done](PortFailure* failure, bool* moved) {
            size_t taken = 0;
            const bool all = m_device->Write(bytes.subspan(done), &taken, failure);
            done += taken;
            *moved = taken > 0;
            return all;
        });
    if (!sent) {
        return sent;
    }
    return WriteWithinLimit(
        [this](PortFailure* failure, bool* /*moved*/) { return m_device->Flush(failure); });
}

PortResult CSerialPort::WriteWithinLimit(
    const std::function<bool(PortFailure*, bool* moved)>& step) {
    const auto stallLimit = std::chrono::milliseconds(kWriteStallLimitMs);
    auto deadline = std::chrono::steady_clock::now() + stallLimit;
    for (;;) {
        PortFailure failure;
        bool moved = false;
        if (step(&failure, &moved)) {
            return {};
        }
        if (failure.lost || !failure.reason.empty()) {
            return Failed(failure);
        }
        if (moved) {
            deadline = std::chrono::steady_clock::now() + stallLimit;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            failure.reason = "write timed out: the line takes no data";
            return Failed(failure, PortError::TimedOut);
        }
        if (m_stopQuery && m_stopQuery()) {
            failure.reason = "write given up on request: the line takes no data";
            return Failed(failure, PortError::TimedOut);
        }
    }
}

PortResult CSerialPort::ReadByte(uint8_t* byte) {
    *byte = 0;
    if (m_device == nullptr || m_bLost) {
        return NotOpen();
    }
    uint8_t received = 0;
    PortFailure failure;
    if (!m_device->ReadByte(&received, m_readWait, &failure)) {
        return Failed(failure, PortError::TimedOut);
    }
    *byte = received;
    return {};
}

void CSerialPort::Close() {
    m_device.reset();
}

bool CSerialPort::HearsItsOwnBytes() const {
    return m_device != nullptr && m_device->HearsItsOwnBytes();
}

std::vector<std::string> CSerialPort::TakeNotes() {
    return m_device != nullptr ? m_device->TakeNotes() : std::vector<std::string>{};
}

// A failure with no reason is a time-out: it leaves the latest cause as it was.
PortResult CSerialPort::Failed(const PortFailure& failure, PortError otherwise, bool record) {
    PortResult result;
    result.error = failure.lost ? PortError::Lost : otherwise;
    if (failure.lost) {
        m_bLost = true;
    }
    if (!failure.reason.empty()) {
        result.why = failure.reason;
        result.reason = m_portLabel + ": " + failure.reason;
        if (failure.lost && m_device != nullptr) {
            result.reason += m_device->LostHint();
        }
        if (record) {
            m_lastError = result.reason;
        }
    }
    return result;
}

// The reason of the failed Open, or of the failure that lost the device, still stands.
PortResult CSerialPort::NotOpen() {
    if (m_lastError.empty()) {
        m_lastError = m_portLabel + ": the port is not open";
    }
    return PortResult{m_bLost ? PortError::Lost : PortError::NotOpen, "the port is not open",
                      m_lastError};
}
