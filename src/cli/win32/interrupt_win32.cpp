// SPDX-License-Identifier: MIT
// Windows side of the interrupt: Ctrl-C and Ctrl-Break at the console. The handler runs on a
// thread of its own while the operation goes on, which is all the flag needs. Closing the
// console ends the process whatever a handler does, so that event keeps its default.

#include <windows.h>

#include "cli/interrupt.h"

namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    OnInterrupt();
    return TRUE;
}

}  // namespace

void InstallInterruptHandlers() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
