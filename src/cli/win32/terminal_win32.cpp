// SPDX-License-Identifier: MIT
// Windows side of the terminal: the console behind the stream, if there is one.

#include <io.h>
#include <windows.h>

#include "cli/bar_line.h"
#include "cli/terminal.h"

namespace {

HANDLE ConsoleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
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
