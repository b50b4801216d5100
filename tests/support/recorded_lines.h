#pragma once
// What the tests record, one line an event: a message box as "TEXT | CAPTION | ICON", which
// compares and prints whole, and a look-up in such records or in the target's log.

#include <string>
#include <vector>

#include "link/message.h"

std::string BoxLine(const std::string& text, const std::string& caption, MessageIcon icon);
bool HasLine(const std::vector<std::string>& lines, const std::string& line);
// "16384 bytes in 18.9 s (868 B/s)" for `bytes`: the line that ends an upload.
bool IsTransferLine(const std::string& line, unsigned long long bytes);
// A program's output as its lines, without their line ends.
std::vector<std::string> LinesOf(const std::string& text);
