// SPDX-License-Identifier: MIT
#pragma once
// Starts a program with its output going to files, for runners that each wait for it in their
// own way: the tests with a time limit, the benchmarks without polling.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// argv[0] is the program's path; no shell is involved. Its stdin reads /dev/null; its stdout
// and stderr go to the files named, created or emptied ("/dev/null" drops them). 0 with the
// child in `*pid`, or the error number when it could not be started.
int SpawnProcess(const std::vector<std::string>& argv, const std::string& outPath,
                 const std::string& errPath, pid_t* pid);

// A wait status as an exit code: -1 when the program did not end by itself.
int ExitCodeOf(int status);

// Waits for the child to end within `limit`; its wait status, or nothing if it still runs.
std::optional<int> WaitForExit(pid_t pid, std::chrono::steady_clock::duration limit);
