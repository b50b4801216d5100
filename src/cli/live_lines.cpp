// SPDX-License-Identifier: MIT
#include "cli/live_lines.h"

#include <algorithm>

#include "cli/console.h"
#include "cli/progress.h"
#include "cli/text_output.h"

namespace {

// Progress alone redraws the block at most this often: the eye cannot follow more, and every
// redraw costs the host time that the other targets' threads could use.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr size_t kDeviceWidth = 8;  // "mega8535"

std::string Padded(std::string text, size_t width) {
    if (text.size() < width) {
        text.resize(width, ' ');
    }
    return text;
}

}  // namespace

LiveLines::LiveLines(std::FILE* out, bool quiet, const std::vector<Target>& targets)
    : m_out(out), m_quiet(quiet) {
    for (const Target& target : targets) {
        TargetState state;
        state.target = target;
        state.label = target.Label();
        m_labelWidth = std::max(m_labelWidth, state.label.size());
        m_rows.push_back(state);
    }
}

std::string LiveLines::Row(const TargetState& state, size_t width) const {
    const std::string prefix = Padded(state.label, m_labelWidth) + "  " +
                               Padded(state.identified ? state.device : "", kDeviceWidth);
    if (state.phase == TargetPhase::Running && state.pagesGoingOut) {
        const double elapsed =
            std::chrono::duration<double>(RunClock::now() - state.started).count();
        return FitBarLine(prefix, BarFieldsFor(BarProgressOf(state), state.percentText, elapsed),
                          "", width);
    }
    std::string line = prefix + "  " + StateWords(state);
    line.resize(std::min(line.size(), width > 1 ? width - 1 : 0));
    return line;
}

void LiveLines::Draw() {
    const size_t width = TerminalWidth(m_out);
    std::string text;
    for (const TargetState& state : m_rows) {
        text += "\r" + Row(state, width) + "\x1b[K\n";
    }
    std::fputs(text.c_str(), m_out);
    std::fflush(m_out);
    m_drawnLines = m_rows.size();
    m_lastDraw = RunClock::now();
}

void LiveLines::Erase() {
    if (m_drawnLines > 0) {
        std::fprintf(m_out, "\x1b[%zuA\r\x1b[J", m_drawnLines);
        std::fflush(m_out);
        m_drawnLines = 0;
    }
}

void LiveLines::Redraw(const TargetState& state, bool now) {
    for (TargetState& row : m_rows) {
        if (row.label == state.label) {
            row = state;
        }
    }
    if (m_quiet || (!now && RunClock::now() - m_lastDraw < kRedrawInterval)) {
        return;
    }
    Erase();
    Draw();
}

void LiveLines::Above(std::FILE* stream, const std::string& prefix, const std::string& text) {
    Erase();
    std::fputs(PrefixedLines(prefix, text).c_str(), stream);
    std::fflush(stream);
    if (!m_quiet) {
        Draw();
    }
}

void LiveLines::Message(const TargetState& state, const std::string& text,
                        const std::string& caption, MessageIcon icon) {
    if (icon == MessageIcon::Information) {
        return;  // the target's own line says how it ended
    }
    Above(stderr, "[" + state.label + "] ", BoxLines(text, caption, icon));
}

void LiveLines::Line(const TargetState& state, const std::string& text, bool failure) {
    if (failure) {
        Above(stderr, "[" + state.label + "] ", text);
    }
}

void LiveLines::Trace(const TargetState& state, const std::string& line) {
    Above(stderr, "[" + state.label + "] ", line);
}

void LiveLines::Summary(const std::vector<TargetState>& states, int, double) {
    m_rows = states;
    if (m_quiet) {
        return;
    }
    Erase();
    Draw();
    std::fputs(SummaryTable(states).c_str(), m_out);
    std::fflush(m_out);
}
