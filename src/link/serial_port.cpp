#include "link/serial_port.h"

#include <cctype>
#include <cstdlib>

#include "link/port_backend.h"

static_assert(port_backend::kInvalidHandle == -1);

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

}  // namespace

std::string CSerialPort::ResolvePortName(const std::string& name) {
    const unsigned number = ComPortNumber(name);
    if (number == 0) {
        return name;
    }
    const std::string variable = "ZENTRIK_COM" + std::to_string(number);
    if (const char* device = std::getenv(variable.c_str()); device != nullptr && *device != 0) {
        return device;
    }
    return port_backend::DefaultDevicePath(number);
}

bool CSerialPort::Open(const std::string& name) {
    m_hComm = port_backend::OpenDevice(ResolvePortName(name), &m_lastOpenError);
    if (!IsOpen()) {
        return false;
    }
    m_lastOpenError.clear();
    // Until the owner sets time-outs a read returns at once: nothing waits without a bound.
    m_timeouts = CommTimeouts{MAXDWORD, 0, 0, 0, 0};
    return true;
}

bool CSerialPort::Configure(uint32_t baudRate, uint8_t byteSize, bool parityCheck, uint8_t parity,
                            uint8_t stopBits) {
    m_bLastResult = IsOpen() && port_backend::ReadLineSettings(m_hComm);
    if (!m_bLastResult) {
        ShowError("GetCommState Error", "Error");
        return false;
    }
    m_settings = LineSettings{baudRate, byteSize, parityCheck, parity, stopBits};
    m_bLastResult = port_backend::ApplyLineSettings(m_hComm, m_settings);
    if (!m_bLastResult) {
        ShowError("SetCommState Error", "Error");
        return false;
    }
    return true;
}

bool CSerialPort::SetTimeouts(uint32_t readInterval, uint32_t readTotalMultiplier,
                              uint32_t readTotalConstant, uint32_t writeTotalMultiplier,
                              uint32_t writeTotalConstant) {
    // Reading the current time-outs fails, silently, only when the port is not open.
    m_bLastResult = IsOpen();
    if (!m_bLastResult) {
        return false;
    }
    m_timeouts = CommTimeouts{readInterval, readTotalMultiplier, readTotalConstant,
                              writeTotalMultiplier, writeTotalConstant};
    m_bLastResult = port_backend::ApplyTimeouts(m_hComm, m_timeouts);
    if (!m_bLastResult) {
        ShowError("StCommTimeouts function failed", "Com Port Error");
        return false;
    }
    return true;
}

bool CSerialPort::WriteByte(uint8_t byte) {
    return IsOpen() && port_backend::WriteByte(m_hComm, byte, m_timeouts);
}

bool CSerialPort::ReadByte(uint8_t* byte) {
    *byte = 0;
    uint8_t received = 0;
    if (!IsOpen() || !port_backend::ReadByte(m_hComm, &received, m_timeouts)) {
        return false;
    }
    *byte = received;
    return true;
}

void CSerialPort::Close() {
    if (IsOpen()) {
        port_backend::CloseDevice(m_hComm);
        m_hComm = kInvalidHandle;
    }
}

// The box comes first; the handle is closed once the user has dismissed it.
void CSerialPort::ShowError(const char* text, const char* caption) {
    if (m_sink) {
        m_sink(text, caption, MessageIcon::Error);
    }
    Close();
}
