// SPDX-License-Identifier: MIT
#include "cli/summary_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr size_t kColumns = 6;
using Row = std::array<std::string, kColumns>;

Row RowOf(const TargetState& state) {
    std::string pages = "-";
    if (state.pagesGoingOut) {
        pages = std::to_string(state.progress.pagesSent) + "/" +
                std::to_string(state.progress.pageCount);
    }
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

std::string SummaryTable(const std::vector<TargetState>& states) {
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
                cell.resize(widths[column] + 2, ' ');
            }
            line += cell;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        table += line + "\n";
    }
    table += ok == states.size()
                 ? "all " + std::to_string(ok) + " targets ok\n"
                 : std::to_string(ok) + " of " + std::to_string(states.size()) + " targets ok\n";
    return table;
}
