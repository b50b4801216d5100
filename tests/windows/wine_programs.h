// SPDX-License-Identifier: MIT
#pragma once
// What the host programs that test Windows programs under wine share: the settings the Windows
// build's CTest gives them, paths as wine's programs reach them, and their output as lines.

#include <string>
#include <vector>

// The value of a variable the Windows build's CTest sets; a failure and "" when it is missing.
std::string Setting(const char* name);

// A Unix path as a Windows program under wine reaches it: Z:\dev\pts\3.
std::string WinePath(std::string path);

// Lines without their line ends (a Windows program writes CR LF).
std::vector<std::string> Lines(const std::string& text);
