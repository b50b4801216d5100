// SPDX-License-Identifier: MIT
#pragma once
// A transfer's progress on the command line: on a terminal one bar redrawn in place (counts,
// percent, bytes per second, time left), fitted to the terminal's width; elsewhere, for logs
// and pipes, a line each tenth of the way ("30 %"), the last at 100 %. The upload and the dump
// look the same.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// A progress line that fits the terminal: it never reaches the last column (where a terminal
// wraps and the next redraw lands on a new line). The bar shrinks first; then the time left,
// the rate and the counts give way, in that order. `prefix` (a target's label and device),
// the bar and its fields, then `suffix`, within `width` columns less one.
std::string FitBarLine(const std::string& prefix, const BarFields& fields,
                       const std::string& suffix, size_t width);

// "1:05" for 65 seconds.
std::string MinutesAndSeconds(double seconds);

struct BarProgress {
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;  // what the bar and the time left count towards
    std::string counts;       // "52/128 pages", "1834 bytes"
};

// The bar's fields for a transfer that has run `elapsedSeconds` so far.
BarFields BarFieldsFor(const BarProgress& progress, const std::string& percentText,
                       double elapsedSeconds);

class ProgressBar {
public:
    ProgressBar(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}

    // Before the first byte: the rate counts from here.
    void Start(const BarProgress& progress);
    void Update(const BarProgress& progress, unsigned percent);
    // Ends the bar's line so that what follows starts on a line of its own.
    void Finish();

private:
    void Draw(const BarProgress& progress, const std::string& percentText);

    using Clock = std::chrono::steady_clock;

    std::FILE* m_out;
    bool m_terminal;
    bool m_lineOpen = false;
    Clock::time_point m_start;
    unsigned m_tenthsShown = 0;  // away from a terminal: the lines printed so far
};
