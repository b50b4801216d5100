// SPDX-License-Identifier: MIT
// POSIX side of the interrupt: SIGINT, SIGTERM and SIGHUP stop the run; SIGPIPE is ignored.

#include <csignal>

#include "cli/interrupt.h"

namespace {

void OnSignal(int) {
    OnInterrupt();
}

}  // namespace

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
