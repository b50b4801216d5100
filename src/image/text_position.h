// SPDX-License-Identifier: MIT
#pragma once
// Line and column of an offset into a text, for messages that point into the file.

#include <cstddef>
#include <string_view>

struct TextPosition {
    int line = 1;    // 1-based; LF, CR and CR LF each end a line
    int column = 1;  // 1-based, in bytes
};

TextPosition PositionOf(std::string_view text, size_t offset);
