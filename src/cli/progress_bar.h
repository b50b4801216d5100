#pragma once
// The upload's progress on the command line: on a terminal one bar redrawn in place (pages,
// percent, bytes per second, time left); elsewhere, for logs and pipes, one line for each new
// percentage.

#include <chrono>
#include <cstdio>
#include <string>

#include "ops/firmware_upload.h"

class ProgressBar {
public:
    ProgressBar(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}

    // Before the first page: the rate counts from here.
    void Start(const UploadProgress& progress);
    void Update(const UploadProgress& progress, const std::string& percentText);
    // Ends the bar's line so that what follows starts on a line of its own.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;

    std::string BarLine(const UploadProgress& progress, const std::string& percentText) const;

    std::FILE* m_out;
    bool m_terminal;
    bool m_lineOpen = false;
    Clock::time_point m_start;
    std::string m_lastPercentText;
};
