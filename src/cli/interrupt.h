// SPDX-License-Identifier: MIT
#pragma once
// Ctrl-C, SIGTERM and SIGHUP on the command line. The first one asks the running operation to
// stop between two exchanges with the target, so it can close the port and say where it
// stopped; a second one ends the process at once. A closed output (SIGPIPE) ends nothing.

constexpr int kInterruptedExit = 130;  // 128 + SIGINT, as shells report it

void InstallInterruptHandlers();  // the platform's own, in posix/ or win32/
bool InterruptRequested();
// What the platform's handlers call: the first time it raises the flag, the second time it
// ends the process.
void OnInterrupt();
