// SPDX-License-Identifier: MIT
// Win32 backend of CSerialPort: the communications API on a handle opened without sharing and
// without overlapped I/O, so every call blocks for as long as the port's time-outs say.

#include <windows.h>

#include <string>
#include <utility>

#include "link/port_backend.h"
#include "platform/win32/system_message.h"

namespace port_backend {
namespace {

// "com3" names \\.\COM3; the prefix also reaches COM10 and above.
constexpr const char* kDevicePrefix = "\\\\.\\COM";

HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// What a user can do about the errors that opening a port commonly meets.
std::string OpenHint(const std::string& path, DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return " (port busy: another program holds it)";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return path.rfind(kDevicePrefix, 0) == 0
                       ? " (no such port: the Device Manager lists the ports this machine has)"
                       : "";
        default:
            return "";
    }
}

// The errors that drivers give once the device itself is gone (an unplugged USB adapter), as
// opposed to refusing one request.
bool IsLostDevice(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_NOT_READY:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
            return true;
        default:
            return false;
    }
}

// The failure of the latest call, from GetLastError.
void Fail(PortFailure* failure) {
    const DWORD code = GetLastError();
    failure->lost = IsLostDevice(code);
    failure->reason = SystemMessage(code);
    if (code == ERROR_OPERATION_ABORTED) {
        // fAbortOnError: every transfer fails from the first line error until the next Open.
        failure->reason += " (a line error: framing, parity, overrun or break)";
    }
}

void Fail(PortFailure* failure, std::string reason) {
    failure->lost = false;
    failure->reason = std::move(reason);
}

BYTE WinParity(Parity parity) {
    switch (parity) {
        case Parity::Odd:
            return ODDPARITY;
        case Parity::Even:
            return EVENPARITY;
        case Parity::Mark:
            return MARKPARITY;
        case Parity::Space:
            return SPACEPARITY;
        case Parity::None:
            break;
    }
    return NOPARITY;
}

BYTE WinStopBits(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::OneAndHalf:
            return ONE5STOPBITS;
        case StopBits::Two:
            return TWOSTOPBITS;
        case StopBits::One:
            break;
    }
    return ONESTOPBIT;
}

}  // namespace

std::string DefaultDevicePath(unsigned portNumber) {
    return kDevicePrefix + std::to_string(portNumber);
}

intptr_t OpenDevice(const std::string& path, PortFailure* failure) {
    // Share mode 0: a port that another program holds cannot be opened, nor this one by others.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        Fail(failure, SystemMessage(code) + OpenHint(path, code));
        return kInvalidHandle;
    }
    // A fresh handle's time-outs are all zero, which means "wait for ever": until the owner
    // sets its own, a read returns at once. Only a serial line takes time-outs.
    const intptr_t opened = reinterpret_cast<intptr_t>(handle);
    if (!ApplyReadWait(opened, kReadAtOnce, failure)) {
        failure->reason = "not a serial port (" + failure->reason + ")";
        CloseHandle(handle);
        return kInvalidHandle;
    }
    return opened;
}

void CloseDevice(intptr_t handle) {
    CloseHandle(Handle(handle));
}

// Win32 has no call for it: a USB adapter's latency timer is a setting of its driver (for
// FTDI's, Device Manager, the port's Port Settings, Advanced, Latency Timer). Our reads wait
// per byte with no interval time-out, so they return as soon as the driver hands a byte on.
std::string RequestLowLatency(intptr_t /*handle*/) {
    return "not offered by Windows (a USB adapter's latency timer is its driver's setting)";
}

bool CheckSerialLine(intptr_t handle, PortFailure* failure) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(Handle(handle), &dcb)) {
        Fail(failure);
        return false;
    }
    return true;
}

bool ApplyLineSettings(intptr_t handle, const LineSettings& settings, PortFailure* failure) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(Handle(handle), &dcb)) {
        Fail(failure);
        return false;
    }
    dcb.BaudRate = settings.baud;
    dcb.ByteSize = settings.dataBits;
    dcb.Parity = WinParity(settings.parity);
    dcb.StopBits = WinStopBits(settings.stopBits);
    // Bytes pass as they are: no flow control of any kind, no character replaced or dropped.
    // The XON/XOFF characters and limits stay as the driver has them.
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // A line error (framing, parity, overrun, break) fails every later transfer until the port
    // is opened again, so a garbled exchange can never pass for a good one.
    dcb.fAbortOnError = 1;
    if (!SetCommState(Handle(handle), &dcb)) {
        Fail(failure);
        return false;
    }
    // Drivers (and wine) report success for a rate they did not set: read the line back.
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (!GetCommState(Handle(handle), &applied)) {
        Fail(failure);
        return false;
    }
    if (applied.BaudRate != settings.baud) {
        Fail(failure, "the driver did not take " + std::to_string(settings.baud) + " baud");
        return false;
    }
    if (applied.ByteSize != dcb.ByteSize || applied.Parity != dcb.Parity ||
        applied.StopBits != dcb.StopBits) {
        Fail(failure, "the driver did not take the data bits, parity or stop bits");
        return false;
    }
    return true;
}

bool ApplyReadWait(intptr_t handle, ReadWait wait, PortFailure* failure) {
    COMMTIMEOUTS applied{};
    if (!GetCommTimeouts(Handle(handle), &applied)) {
        Fail(failure);
        return false;
    }
    // A one-byte read waits the total (the multiplier for its one byte); MAXDWORD with no
    // totals returns at once with what has come.
    const bool atOnce = wait <= kReadAtOnce;
    applied.ReadIntervalTimeout = atOnce ? MAXDWORD : 0;
    applied.ReadTotalTimeoutMultiplier = atOnce ? 0 : static_cast<DWORD>(wait.count());
    applied.ReadTotalTimeoutConstant = 0;
    // Writes wait one slice each, so that a line that takes nothing never blocks one for ever
    // and a stop request ends the wait within a slice.
    applied.WriteTotalTimeoutMultiplier = 0;
    applied.WriteTotalTimeoutConstant = kWriteWaitSliceMs;
    if (!SetCommTimeouts(Handle(handle), &applied)) {
        Fail(failure);
        return false;
    }
    return true;
}

bool Write(intptr_t handle, std::span<const uint8_t> bytes, size_t* taken, PortFailure* failure) {
    DWORD written = 0;
    const BOOL ok = WriteFile(Handle(handle), bytes.data(), static_cast<DWORD>(bytes.size()),
                              &written, nullptr);
    *taken = written;
    if (!ok) {
        Fail(failure);
        return false;
    }
    // A write that times out succeeds with a short count: no failure, the rest never left.
    return written == bytes.size();
}

bool ReadByte(intptr_t handle, uint8_t* byte, ReadWait /*wait*/, PortFailure* failure) {
    DWORD got = 0;
    if (!ReadFile(Handle(handle), byte, 1, &got, nullptr)) {
        Fail(failure);
        return false;
    }
    // A time-out succeeds with a count of 0: no failure, nothing read.
    return got == 1;
}

}  // namespace port_backend
