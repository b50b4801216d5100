// SPDX-License-Identifier: MIT
#include "cli/text_output.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "ops/debug_download.h"

namespace {

// Turns the states and events of a run into text. Free functions build strings from a TargetState,
// and two renderers print them: ClassicOutput for a single target, with a progress bar, and
// TargetLines for several, with a label before each line. Both remember the device and version
// texts they were last given, so repeats print nothing. Both flush as they write, so that
// information and stderr keep their order when they end up in the same place. Quiet mode drops
// information but lets failures and the trace through.
constexpr unsigned kTenths = 10;

unsigned Tenths(const BarProgress& progress) {
    // A transfer of nothing counts as complete, and the division below must not meet a zero total.
    if (progress.bytesTotal == 0) {
        return kTenths;
    }
    // The bytes done are capped at the total, since a dump may exceed the size assumed for it; the
    // result stays within 0 to 10. 5 of 8 gives 50 / 8 = 6 tenths.
    return static_cast<unsigned>(std::min<uint64_t>(progress.bytesDone, progress.bytesTotal) *
                                 kTenths / progress.bytesTotal);
}

constexpr size_t kColumns = 6;
using Row = std::array<std::string, kColumns>;

Row RowOf(const TargetState& state) {
    std::string pages = "-";
    if (state.pagesGoingOut) {
        pages = std::to_string(state.progress.pagesSent) + "/" +
                std::to_string(state.progress.pageCount);
    }
    // The dash stays for a target that was not started, which has no time to show.
    char time[32] = "-";
    if (state.outcome != TargetOutcome::NotStarted) {
        std::snprintf(time, sizeof time, "%.1f s", state.seconds);
    }
    return {state.label,
            state.identified ? state.device : "-",
            OutcomeName(state.outcome),
            pages,
            time,
            state.problem};
}

}  // namespace

std::string BoxLines(const std::string& text, const std::string& caption, MessageIcon icon) {
    std::string lines = icon == MessageIcon::Information ? "" : caption + ": ";
    for (const char c : text) {
        // Indents further lines under the first: caption "Error" with text "a\nb" gives "Error:
        // a", then "  b".
        lines += c == '\n' ? std::string("\n  ") : std::string(1, c);
    }
    return lines;
}

std::string PrefixedLines(const std::string& prefix, const std::string& text) {
    std::string lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        // Without a further newline end is npos, and substr stops at the end of the text. A text
        // that ends in a newline gives one more line with only the prefix.
        lines += prefix + text.substr(start, end - start) + "\n";
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

std::string TransferLine(const TargetState& state) {
    const UploadProgress& progress = state.progress;
    if (!state.pagesGoingOut || progress.bytesSent == 0) {
        return "";
    }
    // A time of zero gives a rate of 0 instead of a division by zero. 8192 bytes in 10 s is 819.2,
    // printed as 819 B/s.
    const double rate =
        state.seconds > 0 ? static_cast<double>(progress.bytesSent) / state.seconds : 0;
    char text[128];
    // Fewer bytes than the image holds means the transfer stopped short, so both numbers are
    // shown.
    if (progress.bytesSent >= progress.imageLength) {
        std::snprintf(text, sizeof text, "%llu bytes in %.1f s (%.0f B/s)",
                      static_cast<unsigned long long>(progress.bytesSent), state.seconds, rate);
    } else {
        std::snprintf(text, sizeof text, "%llu of %llu bytes in %.1f s (%.0f B/s)",
                      static_cast<unsigned long long>(progress.bytesSent),
                      static_cast<unsigned long long>(progress.imageLength), state.seconds, rate);
    }
    return text;
}

std::string OutcomeLine(const TargetState& state) {
    std::string line = OutcomeName(state.outcome);
    if (state.outcome == TargetOutcome::NotStarted) {
        // The problem replaces the outcome word instead of following it, so its text has to make
        // sense alone.
        return state.problem.empty() ? line : state.problem;
    }
    const std::string transfer = TransferLine(state);
    if (state.outcome == TargetOutcome::Ok) {
        // Without a transfer, as for an operation that sends no pages, the line still tells how
        // long the target took.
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

std::string StateWords(const TargetState& state) {
    switch (state.phase) {
        case TargetPhase::Waiting:
            return "waiting";
        case TargetPhase::Running:
            return state.identified ? "identified" : "waking";
        case TargetPhase::Done:
            // A finished target leaves the switch for its full outcome line.
            break;
    }
    return OutcomeLine(state);
}

// Fills the bar's done and total values and the words shown beside them. A read counts pages in
// both; an upload measures its fraction in bytes but tells its pages in words. Operations other
// than Read and Dump are taken as uploads.
BarProgress BarProgressOf(const TargetState& state) {
    if (state.operation == Operation::Read) {
        const ReadbackState& read = state.readback;
        return {read.pagesRead, read.pageCount,
                std::to_string(read.pagesRead) + "/" + std::to_string(read.pageCount) + " pages"};
    }
    if (state.operation == Operation::Dump) {
        // The block counts towards the size the dialog's bar assumes.
        return {state.dump.bytes, kDebugBlockBytes, std::to_string(state.dump.bytes) + " bytes"};
    }
    const UploadProgress& progress = state.progress;
    return {
        progress.bytesSent, progress.imageLength,
        std::to_string(progress.pagesSent) + "/" + std::to_string(progress.pageCount) + " pages"};
}

std::string SummaryTable(const std::vector<TargetState>& states) {
    // The heading is an ordinary row, so its words count towards the widths. The problem column
    // has no title.
    std::vector<Row> rows = {{"target", "device", "result", "pages", "time", ""}};
    size_t ok = 0;
    for (const TargetState& state : states) {
        rows.push_back(RowOf(state));
        ok += state.outcome == TargetOutcome::Ok ? 1 : 0;
    }
    std::array<size_t, kColumns> widths{};
    for (const Row& row : rows) {
        for (size_t column = 0; column < kColumns; ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    std::string table;
    for (const Row& row : rows) {
        std::string line;
        for (size_t column = 0; column < kColumns; ++column) {
            std::string cell = row[column];
            if (column + 1 < kColumns) {
                // A column whose longest cell is "device" is padded to 6 + 2 = 8 characters.
                cell.resize(widths[column] + 2, ' ');
            }
            line += cell;
        }
        // Removes the spaces that would trail when the problem cell is empty.
        line.erase(line.find_last_not_of(' ') + 1);
        table += line + "\n";
    }
    // Two of three targets give "2 of 3 targets ok"; an empty list gives "all 0 targets ok".
    table += ok == states.size()
                 ? "all " + std::to_string(ok) + " targets ok\n"
                 : std::to_string(ok) + " of " + std::to_string(states.size()) + " targets ok\n";
    return table;
}

void ClassicOutput::Print(const std::string& text, bool failure) {
    if (failure) {
        // Information still in the buffer goes out first, or it could appear after the failure
        // that followed it.
        std::fflush(m_info);
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    } else if (!m_quiet) {
        std::fprintf(m_info, "%s\n", text.c_str());
        std::fflush(m_info);
    }
}

void ClassicOutput::TextsChanged(const TargetState& state) {
    for (const auto& [text, shown] : {std::pair{&state.deviceText, &m_deviceText},
                                      std::pair{&state.versionText, &m_versionText}}) {
        if (*text != *shown) {
            *shown = *text;
            // An empty text prints nothing but has been remembered, so the same text is printed
            // again when it returns after being cleared.
            if (!text->empty()) {
                Print(*text, false);
            }
        }
    }
}

void ClassicOutput::Progress(const TargetState& state, bool first) {
    if (m_quiet) {
        return;
    }
    // The first event starts the bar; later ones move it only once the state has a percent text.
    if (first) {
        m_bar.Start(BarProgressOf(state));
    } else if (!state.percentText.empty()) {
        m_bar.Update(BarProgressOf(state), state.percent);
    }
}

void ClassicOutput::Message(const TargetState&, const std::string& text, const std::string& caption,
                            MessageIcon icon) {
    // The bar is finished before other text is printed, so that a box does not land in a bar still
    // being drawn. Line, Trace and Finished keep the same order.
    m_bar.Finish();
    Print(BoxLines(text, caption, icon), icon != MessageIcon::Information);
}

void ClassicOutput::Line(const TargetState&, const std::string& text, bool failure) {
    m_bar.Finish();
    Print(text, failure);
}

void ClassicOutput::RunMessage(const std::string& text, const std::string& caption,
                               MessageIcon icon) {
    Print(BoxLines(text, caption, icon), icon != MessageIcon::Information);
}

void ClassicOutput::Trace(const TargetState&, const std::string& line) {
    m_bar.Finish();
    // Passed as a failure only to reach stderr and to get through quiet mode.
    Print(line, true);
}

void ClassicOutput::Finished(const TargetState& state) {
    m_bar.Finish();
    const std::string transfer = TransferLine(state);
    // Only the transfer is told here; a target that sent no page ends without a closing line.
    if (!transfer.empty()) {
        Print(transfer, false);
    }
}

void TargetLines::Print(std::FILE* stream, const TargetState& state, const std::string& text) {
    // The label goes before each line of a longer text, so a line can be matched to its target
    // even when others print in between.
    const std::string lines = PrefixedLines("[" + state.label + "] ", text);
    // Whole lines in one write, after whatever the other stream holds.
    std::fflush(stream == stderr ? m_out : stderr);
    std::fputs(lines.c_str(), stream);
    std::fflush(stream);
}

void TargetLines::Started(const TargetState& state) {
    // Resets what was printed under this label, so its progress starts again at 0 tenths.
    m_shown[state.label] = Shown{};
    if (!m_quiet) {
        Print(m_out, state, "start");
    }
}

void TargetLines::TextsChanged(const TargetState& state) {
    Shown& shown = m_shown[state.label];
    for (const auto& [text, printed] : {std::pair{&state.deviceText, &shown.deviceText},
                                        std::pair{&state.versionText, &shown.versionText}}) {
        // Updated in quiet mode too; only the printing depends on m_quiet.
        if (*text != *printed) {
            *printed = *text;
            if (!m_quiet && !text->empty()) {
                Print(m_out, state, *text);
            }
        }
    }
}

void TargetLines::Progress(const TargetState& state, bool) {
    Shown& shown = m_shown[state.label];
    const BarProgress progress = BarProgressOf(state);
    const unsigned tenths = Tenths(progress);
    // Prints when a higher tenth is reached: going from 19 % to 31 % moves from 1 to 3 tenths and
    // prints a single 30 % line.
    if (m_quiet || tenths <= shown.tenths) {
        return;
    }
    shown.tenths = tenths;
    // The percentage is the rounded-down tenth, while the counts are exact, so 35 of 100 pages may
    // stand beside 30 %.
    Print(m_out, state, std::to_string(tenths * 100 / kTenths) + " % (" + progress.counts + ")");
}

void TargetLines::Message(const TargetState& state, const std::string& text,
                          const std::string& caption, MessageIcon icon) {
    if (icon == MessageIcon::Information) {
        if (!m_quiet) {
            Print(m_out, state, BoxLines(text, caption, icon));
        }
        return;
    }
    Print(stderr, state, BoxLines(text, caption, icon));
}

void TargetLines::Line(const TargetState& state, const std::string& text, bool failure) {
    // Failures pass in quiet mode and go to stderr; other lines need m_quiet to be off.
    if (failure || !m_quiet) {
        Print(failure ? stderr : m_out, state, text);
    }
}

void TargetLines::RunMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
    // Run boxes carry no label and go to stderr whatever their icon, information included, even in
    // quiet mode.
    std::fflush(m_out);
    std::fprintf(stderr, "%s\n", BoxLines(text, caption, icon).c_str());
}

void TargetLines::Trace(const TargetState& state, const std::string& line) {
    Print(stderr, state, line);
}

void TargetLines::Finished(const TargetState& state) {
    if (!m_quiet) {
        Print(m_out, state, OutcomeLine(state));
    }
}

void TargetLines::Summary(const std::vector<TargetState>& states, int, double) {
    if (m_quiet) {
        return;
    }
    // Pending failure lines go out before the table, which closes the run.
    std::fflush(stderr);
    std::fputs(SummaryTable(states).c_str(), m_out);
    std::fflush(m_out);
}
