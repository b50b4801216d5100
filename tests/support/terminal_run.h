// SPDX-License-Identifier: MIT
#pragma once
// Runs a program with its stdout and stderr on a pseudo-terminal of a given width, as a user at
// a terminal sees it, and returns everything it wrote there.

#include <string>
#include <vector>

// argv[0] is the program's path. The run is killed after `timeoutSeconds`.
std::string RunOnTerminal(std::vector<std::string> argv, unsigned short columns = 80,
                          double timeoutSeconds = 60);
