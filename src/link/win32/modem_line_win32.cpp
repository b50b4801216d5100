// SPDX-License-Identifier: MIT
// Win32 side of the modem lines: EscapeCommFunction raises and lowers DTR and RTS, which
// Configure leaves under the program's control (DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE).

#include <windows.h>

#include "link/port_backend.h"
#include "platform/win32/system_message.h"

namespace port_backend {

bool SetModemLine(intptr_t handle, ModemLine line, bool active, PortFailure* failure) {
    const DWORD function =
        line == ModemLine::Dtr ? (active ? SETDTR : CLRDTR) : (active ? SETRTS : CLRRTS);
    if (!EscapeCommFunction(reinterpret_cast<HANDLE>(handle), function)) {
        failure->reason = SystemMessage(GetLastError());
        return false;
    }
    return true;
}

// RTS_CONTROL_TOGGLE asserts RTS while bytes go out, with no delays: that, or nothing. Each
// Configure sets RTS_CONTROL_DISABLE again, so the caller asks again after it.
bool SetDriverDirection(intptr_t handle, const DirectionControl& control, std::string* said) {
    const bool off = !control.line.has_value();
    if (!off && (*control.line != ModemLine::Rts || !control.onWhenAsserted ||
                 control.delayBeforeMs != 0 || control.delayAfterMs != 0)) {
        *said = "RTS_CONTROL_TOGGLE only asserts RTS while sending, with no delays";
        return false;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(reinterpret_cast<HANDLE>(handle), &dcb)) {
        *said = SystemMessage(GetLastError());
        return false;
    }
    const DWORD wanted = off ? RTS_CONTROL_DISABLE : RTS_CONTROL_TOGGLE;
    dcb.fRtsControl = off ? RTS_CONTROL_DISABLE : RTS_CONTROL_TOGGLE;
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (!SetCommState(reinterpret_cast<HANDLE>(handle), &dcb) ||
        !GetCommState(reinterpret_cast<HANDLE>(handle), &applied) ||
        applied.fRtsControl != wanted) {
        *said = "the driver has no RTS_CONTROL_TOGGLE";
        return false;
    }
    *said = "the driver switches RTS around each write (RTS_CONTROL_TOGGLE)";
    return true;
}

// A serial driver completes FlushFileBuffers once its transmit queue has gone out.
bool DrainOutput(intptr_t handle, PortFailure* failure) {
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle))) {
        failure->reason = SystemMessage(GetLastError());
        return false;
    }
    return true;
}

}  // namespace port_backend
