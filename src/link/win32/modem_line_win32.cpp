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

}  // namespace port_backend
