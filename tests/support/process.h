// SPDX-License-Identifier: MIT
#pragma once
// Runs a program to its end and captures what it printed, for command-line tests.

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not end normally
    std::string out;
    std::string err;
    double seconds = 0;
};

// argv[0] is the program's path; no shell is involved. `timeoutSeconds` kills a run that hangs.
ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds = 60);
