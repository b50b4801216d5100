// SPDX-License-Identifier: MIT
#pragma once
// What the command line asks of the terminal its output goes to. Each platform folder answers
// these once.

#include <cstddef>
#include <cstdio>

// A terminal (or console) rather than a file or a pipe.
bool IsTerminal(std::FILE* stream);
// Its width in columns, or kDefaultTerminalWidth when it cannot be asked.
size_t TerminalWidth(std::FILE* stream);
// Its height in rows when lines can be redrawn in place there (the cursor moved up by escape
// sequences); 0 otherwise.
size_t TerminalRows(std::FILE* stream);
