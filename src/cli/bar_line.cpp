// SPDX-License-Identifier: MIT
#include "cli/bar_line.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A bar narrower than this says too little to be worth its room.
constexpr size_t kMinBarWidth = 8;
constexpr char kGap[] = "  ";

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
