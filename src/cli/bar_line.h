// SPDX-License-Identifier: MIT
#pragma once
// A progress line that fits the terminal: it never reaches the last column (where a terminal
// wraps and the next redraw lands on a new line). The bar shrinks first; then the time left,
// the rate and the counts give way, in that order.

#include <cstddef>
#include <string>

struct BarFields {
    double done = 0;      // 0 to 1
    std::string counts;   // "52/128 pages"
    std::string percent;  // "40 %"
    std::string rate;     // "868 B/s"
    std::string left;     // "0:12 left"
};

constexpr size_t kFullBarWidth = 30;
constexpr size_t kDefaultTerminalWidth = 80;

// `prefix` (a target's label and device), the bar and its fields, then `suffix`, within
// `width` columns less one.
std::string FitBarLine(const std::string& prefix, const BarFields& fields,
                       const std::string& suffix, size_t width);

// "1:05" for 65 seconds.
std::string MinutesAndSeconds(double seconds);
