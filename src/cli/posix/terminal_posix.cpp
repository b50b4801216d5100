// SPDX-License-Identifier: MIT
// POSIX side of the terminal: isatty and the window size the terminal reports.

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/bar_line.h"
#include "cli/terminal.h"

namespace {

bool WindowSize(std::FILE* stream, winsize* size) {
    return ioctl(fileno(stream), TIOCGWINSZ, size) == 0;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

size_t TerminalWidth(std::FILE* stream) {
    winsize size{};
    return WindowSize(stream, &size) && size.ws_col > 0 ? size.ws_col : kDefaultTerminalWidth;
}

size_t TerminalRows(std::FILE* stream) {
    winsize size{};
    return WindowSize(stream, &size) ? size.ws_row : 0;
}
