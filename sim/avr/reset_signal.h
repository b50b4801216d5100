// SPDX-License-Identifier: MIT
#pragma once
// SIGUSR1 as a readable descriptor: the simulated chip's reset pin, so a test or a user can
// press reset (`kill -USR1 PID`) while a host holds the line.

// The descriptor (close-on-exec), or -1 with errno set; SIGUSR1 is blocked from now on.
int ResetSignal();
// Takes the signals that have come; true when there was at least one.
bool TakeResetSignals(int fd);
