// SPDX-License-Identifier: MIT
#pragma once
// SIGTERM and SIGINT as a readable descriptor, so that a simulated target's serving loop ends
// cleanly between two steps.

// The descriptor (close-on-exec), or -1 with errno set; the signals are blocked from now on.
int StopSignals();
