// SPDX-License-Identifier: MIT
#include "link/serial_port.h"

#include <cctype>
#include <chrono>
#include <cstdlib>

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

bool CSerialPort::Open(const std::string& name) {
    // A second Open must not leak the handle, or the lock that goes with it.
    Close();
    const std::string device = ResolvePortName(name);
    m_portLabel = PortLabel(name, device);
    m_lastError.clear();
    m_bLost = false;
    PortFailure failure;
    m_device = IsNetworkPortName(device) ? OpenNetworkLine(device, &failure)
                                         : OpenLocalLine(device, &failure);
    if (m_device == nullptr) {
        Record(false, failure.reason);
        return false;
    }
    m_device = WithEchoCheck(std::move(m_device), m_echoMode);
    m_lowLatency = m_device->LowLatency();
    // Until the owner sets time-outs a read returns at once: nothing waits without a bound.
    m_timeouts = CommTimeouts{MAXDWORD, 0, 0, 0, 0};
    return true;
}

bool CSerialPort::Configure(uint32_t baudRate, uint8_t byteSize, bool parityCheck, uint8_t parity,
                            uint8_t stopBits) {
    PortFailure failure;
    if (m_device == nullptr) {
        // The reason of the failed Open, or of the failure that closed the port, still stands.
        if (m_lastError.empty()) {
            Record(false, "the port is not open");
        }
        ShowError(kGetCommStateError, "Error");
        return false;
    }
    if (!m_device->CheckSerialLine(&failure)) {
        Record(failure.lost, failure.reason);
        ShowError(kGetCommStateError, "Error");
        return false;
    }
    const LineSettings settings{baudRate, byteSize, parityCheck, parity, stopBits};
    if (!m_device->ApplyLineSettings(settings, &failure)) {
        Record(failure.lost, failure.reason);
        ShowError("SetCommState Error", "Error");
        return false;
    }
    return true;
}

bool CSerialPort::SetTimeouts(uint32_t readInterval, uint32_t readTotalMultiplier,
                              uint32_t readTotalConstant, uint32_t writeTotalMultiplier,
                              uint32_t writeTotalConstant) {
    // Reading the current time-outs fails, silently, only when the port is not open.
    if (m_device == nullptr) {
        return false;
    }
    m_timeouts = CommTimeouts{readInterval, readTotalMultiplier, readTotalConstant,
                              writeTotalMultiplier, writeTotalConstant};
    PortFailure failure;
    if (!m_device->ApplyTimeouts(m_timeouts, &failure)) {
        Record(failure.lost, failure.reason);
        ShowError("StCommTimeouts function failed", "Com Port Error");
        return false;
    }
    return true;
}

bool CSerialPort::SwitchRate(uint32_t baudRate, std::string* reason) {
    if (m_device == nullptr || m_bLost) {
        *reason = "the port is not open";
        return false;
    }
    PortFailure failure;
    if (m_device->ApplyLineSettings(LineSettings{.baudRate = baudRate}, &failure)) {
        return true;
    }
    if (failure.lost) {
        Record(true, failure.reason);
    }
    *reason = failure.reason;
    return false;
}

bool CSerialPort::Write(std::span<const uint8_t> bytes) {
    if (m_device == nullptr || m_bLost) {
        return false;
    }
    size_t done = 0;
    const bool sent = WriteWithinLimit([this, bytes, &done](PortFailure* failure, bool* moved) {
        size_t taken = 0;
        const bool all = m_device->Write(bytes.subspan(done), &taken, m_timeouts, failure);
        done += taken;
        *moved = taken > 0;
        return all;
    });
    return sent && WriteWithinLimit([this](PortFailure* failure, bool* /*moved*/) {
               return m_device->Flush(failure);
           });
}

bool CSerialPort::WriteWithinLimit(const std::function<bool(PortFailure*, bool* moved)>& step) {
    const bool callersLimit =
        m_timeouts.writeTotalMultiplier != 0 || m_timeouts.writeTotalConstant != 0;
    const auto stallLimit = std::chrono::milliseconds(kWriteStallLimitMs);
    auto deadline = std::chrono::steady_clock::now() + stallLimit;
    for (;;) {
        PortFailure failure;
        bool moved = false;
        if (step(&failure, &moved)) {
            return true;
        }
        if (failure.lost || !failure.reason.empty()) {
            Record(failure.lost, failure.reason);
            return false;
        }
        if (moved) {
            deadline = std::chrono::steady_clock::now() + stallLimit;
        }
        if (callersLimit || std::chrono::steady_clock::now() >= deadline) {
            Record(false, "write timed out: the line takes no data");
            return false;
        }
        if (m_stopQuery && m_stopQuery()) {
            Record(false, "write given up on request: the line takes no data");
            return false;
        }
    }
}

bool CSerialPort::ReadByte(uint8_t* byte) {
    *byte = 0;
    if (m_device == nullptr || m_bLost) {
        return false;
    }
    uint8_t received = 0;
    PortFailure failure;
    if (!m_device->ReadByte(&received, m_timeouts, &failure)) {
        Record(failure.lost, failure.reason);
        return false;
    }
    *byte = received;
    return true;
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

// A time-out leaves no reason: only real failures replace the latest cause.
void CSerialPort::Record(bool lost, const std::string& reason) {
    if (lost) {
        m_bLost = true;
    }
    if (!reason.empty()) {
        m_lastError = m_portLabel + ": " + reason;
        if (lost && m_device != nullptr) {
            m_lastError += m_device->LostHint();
        }
    }
}

// The box comes first, with its cause on a line of its own; the handle is closed once the
// user has dismissed it.
void CSerialPort::ShowError(const char* text, const char* caption) {
    if (m_sink) {
        m_sink(m_lastError.empty() ? std::string(text) : std::string(text) + "\n" + m_lastError,
               caption, MessageIcon::Error);
    }
    Close();
}
