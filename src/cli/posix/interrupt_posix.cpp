// POSIX side of the interrupt: SIGINT and SIGTERM.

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
}
