// SPDX-License-Identifier: MIT
#include "cli/progress_bar.h"

#include <algorithm>

#include "cli/terminal.h"

namespace {

// Fixed widths keep the fields from jumping about as the numbers grow.
constexpr size_t kPercentWidth = 5;  // "100 %"
constexpr size_t kRateWidth = 10;

std::string RightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

BarFields BarFieldsFor(const BarProgress& progress, const std::string& percentText,
                       double elapsedSeconds) {
    BarFields fields;
    fields.done = progress.bytesTotal == 0 ? 1.0
                                           : static_cast<double>(progress.bytesDone) /
                                                 static_cast<double>(progress.bytesTotal);
    fields.counts = progress.counts;
    fields.percent = RightAligned(percentText, kPercentWidth);
    std::string rate = "-- B/s";
    fields.left = "-:-- left";
    if (progress.bytesDone > 0 && elapsedSeconds > 0) {
        const double bytesPerSecond = static_cast<double>(progress.bytesDone) / elapsedSeconds;
        const uint64_t remaining =
            progress.bytesTotal > progress.bytesDone ? progress.bytesTotal - progress.bytesDone : 0;
        rate = std::to_string(static_cast<long>(bytesPerSecond + 0.5)) + " B/s";
        fields.left = MinutesAndSeconds(static_cast<double>(remaining) / bytesPerSecond) + " left";
    }
    fields.rate = RightAligned(rate, kRateWidth);
    return fields;
}

void ProgressBar::Start(const BarProgress& progress) {
    m_start = Clock::now();
    m_started = true;
    m_lastPercentText.clear();
    Update(progress, "");
}

void ProgressBar::Update(const BarProgress& progress, const std::string& percentText) {
    if (m_terminal) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - m_start).count();
        const std::string line =
            FitBarLine("", BarFieldsFor(progress, percentText, elapsed), "", TerminalWidth(m_out));
        std::fprintf(m_out, "\r%s\x1b[K", line.c_str());
        m_lineOpen = true;
    } else if (!percentText.empty() && percentText != m_lastPercentText) {
        std::fprintf(m_out, "%s\n", percentText.c_str());
    }
    m_lastPercentText = percentText;
    std::fflush(m_out);
}

void ProgressBar::Finish() {
    if (m_lineOpen) {
        std::fprintf(m_out, "\n");
        std::fflush(m_out);
        m_lineOpen = false;
    }
}
