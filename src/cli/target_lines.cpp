// SPDX-License-Identifier: MIT
#include "cli/target_lines.h"

#include "cli/summary_table.h"

namespace {

constexpr unsigned kTenths = 10;

unsigned Tenths(const UploadProgress& progress) {
    if (progress.imageLength == 0) {
        return kTenths;
    }
    return static_cast<unsigned>(progress.bytesSent * kTenths / progress.imageLength);
}

}  // namespace

std::string BoxLines(const std::string& text, const std::string& caption, MessageIcon icon) {
    std::string lines = icon == MessageIcon::Information ? "" : caption + ": ";
    for (const char c : text) {
        lines += c == '\n' ? std::string("\n  ") : std::string(1, c);
    }
    return lines;
}

std::string OutcomeLine(const TargetState& state) {
    std::string line = OutcomeName(state.outcome);
    if (state.outcome == TargetOutcome::NotStarted) {
        return state.problem.empty() ? line : state.problem;
    }
    const std::string transfer = TransferLine(state);
    if (state.outcome == TargetOutcome::Ok) {
        if (!transfer.empty()) {
            return line + ": " + transfer;
        }
        char time[32];
        std::snprintf(time, sizeof time, " in %.1f s", state.seconds);
        return line + time;
    }
    char after[48];
    std::snprintf(after, sizeof after, " after %.1f s", state.seconds);
    line += after;
    if (!state.problem.empty()) {
        line += ": " + state.problem;
    }
    return line;
}

std::string PrefixedLines(const std::string& prefix, const std::string& text) {
    std::string lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines += prefix + text.substr(start, end - start) + "\n";
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

void TargetLines::Line(std::FILE* stream, const TargetState& state, const std::string& text) {
    const std::string lines = PrefixedLines("[" + state.label + "] ", text);
    // Whole lines in one write, after whatever the other stream holds.
    std::fflush(stream == stderr ? m_out : stderr);
    std::fputs(lines.c_str(), stream);
    std::fflush(stream);
}

void TargetLines::Started(const TargetState& state) {
    m_shown[state.label] = Shown{};
    if (!m_quiet) {
        Line(m_out, state, "start");
    }
}

void TargetLines::TextsChanged(const TargetState& state) {
    Shown& shown = m_shown[state.label];
    for (const auto& [text, printed] : {std::pair{&state.deviceText, &shown.deviceText},
                                        std::pair{&state.versionText, &shown.versionText}}) {
        if (*text != *printed) {
            *printed = *text;
            if (!m_quiet && !text->empty()) {
                Line(m_out, state, *text);
            }
        }
    }
}

void TargetLines::Progress(const TargetState& state, bool) {
    Shown& shown = m_shown[state.label];
    const unsigned tenths = Tenths(state.progress);
    if (m_quiet || tenths <= shown.tenths) {
        return;
    }
    shown.tenths = tenths;
    Line(m_out, state,
         std::to_string(tenths * 100 / kTenths) + " % (" +
             std::to_string(state.progress.pagesSent) + "/" +
             std::to_string(state.progress.pageCount) + " pages)");
}

void TargetLines::Message(const TargetState& state, const std::string& text,
                          const std::string& caption, MessageIcon icon) {
    if (icon == MessageIcon::Information) {
        if (!m_quiet) {
            Line(m_out, state, BoxLines(text, caption, icon));
        }
        return;
    }
    Line(stderr, state, BoxLines(text, caption, icon));
}

void TargetLines::RunMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
    std::fflush(m_out);
    std::fprintf(stderr, "%s\n", BoxLines(text, caption, icon).c_str());
}

void TargetLines::Trace(const TargetState& state, const std::string& line) {
    Line(stderr, state, line);
}

void TargetLines::Finished(const TargetState& state) {
    if (!m_quiet) {
        Line(m_out, state, OutcomeLine(state));
    }
}

void TargetLines::Summary(const std::vector<TargetState>& states, int, double) {
    if (m_quiet) {
        return;
    }
    std::fflush(stderr);
    std::fputs(SummaryTable(states).c_str(), m_out);
    std::fflush(m_out);
}
