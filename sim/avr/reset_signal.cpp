// SPDX-License-Identifier: MIT
#include "reset_signal.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

int ResetSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return -1;
    }
    return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool TakeResetSignals(int fd) {
    signalfd_siginfo info;
    bool taken = false;
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        taken = true;
    }
    return taken;
}
