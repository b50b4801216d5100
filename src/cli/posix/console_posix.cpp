// SPDX-License-Identifier: MIT
// POSIX side of the console: isatty, the window size the terminal reports, and the signals:
// SIGINT, SIGTERM and SIGHUP stop the run; SIGPIPE is ignored.

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "cli/console.h"
#include "cli/progress.h"

namespace {

bool WindowSize(std::FILE* stream, winsize* size) {
    return ioctl(fileno(stream), TIOCGWINSZ, size) == 0;
}

void OnSignal(int) {
    OnInterrupt();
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

void UseBinaryMode(std::FILE*) {}

void InstallInterruptHandlers() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait on the port wakes up, and the port goes on waiting its time-out.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal or a logout must not leave a board half written: stop between two
    // exchanges as for SIGTERM.
    sigaction(SIGHUP, &action, nullptr);
    // A reader that goes away (`| head`) would otherwise kill the run in the middle of an
    // upload. Ignored, the write fails with EPIPE; the output is only a report, so the run
    // goes on without it and still starts the application and closes the port.
    signal(SIGPIPE, SIG_IGN);
}
