// SPDX-License-Identifier: MIT
#pragma once
// A transfer's progress on the command line: on a terminal one bar redrawn in place (counts,
// percent, bytes per second, time left), fitted to the terminal's width; elsewhere, for logs
// and pipes, one line for each new percentage. The upload and the dump look the same.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/bar_line.h"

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
    void Update(const BarProgress& progress, const std::string& percentText);
    // Ends the bar's line so that what follows starts on a line of its own.
    void Finish();
    bool Started() const { return m_started; }

private:
    using Clock = std::chrono::steady_clock;

    std::FILE* m_out;
    bool m_terminal;
    bool m_started = false;
    bool m_lineOpen = false;
    Clock::time_point m_start;
    std::string m_lastPercentText;
};
