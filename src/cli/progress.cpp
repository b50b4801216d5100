// SPDX-License-Identifier: MIT
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cli/console.h"
#include "ops/labels.h"

namespace {

// A bar narrower than this says too little to be worth its room.
constexpr size_t kMinBarWidth = 8;
constexpr char kGap[] = "  ";
// Fixed widths keep the fields from jumping about as the numbers grow.
constexpr size_t kPercentWidth = 5;  // "100 %"
constexpr size_t kRateWidth = 10;

std::string RightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Bar(double done, size_t width) {
    const size_t filled = std::min(
        width, static_cast<size_t>(std::clamp(done, 0.0, 1.0) * static_cast<double>(width)));
    return "[" + std::string(filled, '#') + std::string(width - filled, '-') + "]";
}

std::string Joined(const std::string& prefix, const std::string& bar,
                   const std::vector<const std::string*>& fields, const std::string& suffix) {
    std::string line = prefix;
    if (!bar.empty()) {
        line += (line.empty() ? "" : kGap) + bar;
    }
    for (const std::string* field : fields) {
        if (!field->empty()) {
            line += (line.empty() ? "" : kGap) + *field;
        }
    }
    if (!suffix.empty()) {
        line += (line.empty() ? "" : kGap) + suffix;
    }
    return line;
}

}  // namespace

std::string FitBarLine(const std::string& prefix, const BarFields& fields,
                       const std::string& suffix, size_t width) {
    const size_t room = width > 1 ? width - 1 : 0;
    // Each step drops the field that matters least of those still shown.
    std::vector<const std::string*> shown = {&fields.counts, &fields.percent, &fields.rate,
                                             &fields.left};
    const std::vector<const std::string*> dropOrder = {&fields.left, &fields.rate, &fields.counts};
    for (size_t dropped = 0;; ++dropped) {
        const size_t rest = Joined(prefix, "", shown, suffix).size() + sizeof kGap - 1;
        const size_t bracketed = kMinBarWidth + 2;
        if (rest + bracketed <= room) {
            const size_t barWidth = std::min(kFullBarWidth, room - rest - 2);
            return Joined(prefix, Bar(fields.done, barWidth), shown, suffix);
        }
        if (dropped == dropOrder.size()) {
            break;
        }
        shown.erase(std::find(shown.begin(), shown.end(), dropOrder[dropped]));
    }
    // No room for a bar at all: the percentage alone, cut to the width.
    std::string line = Joined(prefix, "", {&fields.percent}, suffix);
    line.resize(std::min(line.size(), room));
    return line;
}

std::string MinutesAndSeconds(double seconds) {
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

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
    m_tenthsShown = 0;
    if (m_terminal) {
        Draw(progress, "");
    }
}

void ProgressBar::Update(const BarProgress& progress, unsigned percent) {
    if (m_terminal) {
        Draw(progress, PercentText(percent));
        return;
    }
    // A log wants to know that it moves on, not a hundred lines of it.
    const unsigned tenths = std::min(percent, 100u) / 10;
    if (tenths > m_tenthsShown) {
        m_tenthsShown = tenths;
        std::fprintf(m_out, "%s\n", PercentText(percent).c_str());
        std::fflush(m_out);
    }
}

void ProgressBar::Draw(const BarProgress& progress, const std::string& percentText) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - m_start).count();
    const std::string line =
        FitBarLine("", BarFieldsFor(progress, percentText, elapsed), "", TerminalWidth(m_out));
    std::fprintf(m_out, "\r%s\x1b[K", line.c_str());
    std::fflush(m_out);
    m_lineOpen = true;
}

void ProgressBar::Finish() {
    if (m_lineOpen) {
        std::fprintf(m_out, "\n");
        std::fflush(m_out);
        m_lineOpen = false;
    }
}
