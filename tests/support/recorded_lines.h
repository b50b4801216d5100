// SPDX-License-Identifier: MIT
#pragma once
// What the tests record, one line an event: a message box as "TEXT | CAPTION | ICON", which
// compares and prints whole, and a look-up in such records or in the target's log.

#include <optional>
#include <string>
#include <vector>

#include "link/message.h"

std::string BoxLine(const std::string& text, const std::string& caption, MessageIcon icon);
bool HasLine(const std::vector<std::string>& lines, const std::string& line);
// The bytes of "16384 bytes in 18.9 s (868 B/s)", the line that ends an upload; nothing for any
// other line.
std::optional<unsigned long long> TransferLineBytes(const std::string& line);
// A program's output as its lines, without their line ends.
std::vector<std::string> LinesOf(const std::string& text);
