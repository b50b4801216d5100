// SPDX-License-Identifier: MIT
#pragma once
// What the command line asks of the console it runs in: whether its output is a terminal and
// how large, and Ctrl-C. Each platform folder answers these once (posix/, win32/).
//
// Ctrl-C, SIGTERM and SIGHUP: the first one asks the running operation to stop between two
// exchanges with the target, so it can close the port and say where it stopped; a second one
// ends the process at once. A closed output (SIGPIPE) ends nothing.

#include <cstddef>
#include <cstdio>

// A terminal (or console) rather than a file or a pipe.
bool IsTerminal(std::FILE* stream);
// Its width in columns, or kDefaultTerminalWidth when it cannot be asked.
size_t TerminalWidth(std::FILE* stream);
// Its height in rows when lines can be redrawn in place there (the cursor moved up by escape
// sequences); 0 otherwise.
size_t TerminalRows(std::FILE* stream);

// Bytes pass through `stream` as they are (no line-end translation where the platform has it).
void UseBinaryMode(std::FILE* stream);

void InstallInterruptHandlers();
bool InterruptRequested();
// What the platform's handlers call: the first time it raises the flag, the second time it
// ends the process.
void OnInterrupt();
