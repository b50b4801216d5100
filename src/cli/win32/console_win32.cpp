// SPDX-License-Identifier: MIT
// Windows side of the console: the console behind the stream, if there is one, and Ctrl-C and
// Ctrl-Break. The handler runs on a thread of its own while the operation goes on, which is
// all the flag needs. Closing the console ends the process whatever a handler does, so that
// event keeps its default.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "cli/console.h"
#include "cli/progress.h"

namespace {

HANDLE ConsoleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    OnInterrupt();
    return TRUE;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

size_t TerminalWidth(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(ConsoleOf(stream), &info)) {
        return kDefaultTerminalWidth;
    }
    return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

size_t TerminalRows(std::FILE* stream) {
    // Redrawing in place moves the cursor with escape sequences: only a console that takes
    // them has rows for it.
    const HANDLE console = ConsoleOf(stream);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleMode(console, &mode) ||
        !SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
        !GetConsoleScreenBufferInfo(console, &info)) {
        return 0;
    }
    return static_cast<size_t>(info.srWindow.Bottom - info.srWindow.Top + 1);
}

void UseBinaryMode(std::FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

void InstallInterruptHandlers() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
