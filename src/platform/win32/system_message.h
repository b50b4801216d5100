// SPDX-License-Identifier: MIT
#pragma once
// The system's own text for a Win32 error code, as the boxes and the command line show it.

#include <string>

// "Access is denied (error 5)": without its line end and final full stop.
std::string SystemMessage(unsigned long code);
