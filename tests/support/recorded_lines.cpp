// SPDX-License-Identifier: MIT
#include "support/recorded_lines.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

const char* IconName(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error:
            return "error";
        case MessageIcon::Warning:
            return "warning";
        case MessageIcon::Information:
            return "information";
    }
    return "?";
}

}  // namespace

std::string BoxLine(const std::string& text, const std::string& caption, MessageIcon icon) {
    return text + " | " + caption + " | " + IconName(icon);
}

std::optional<unsigned long long> TransferLineBytes(const std::string& line) {
    unsigned long long count = 0;
    unsigned whole = 0;
    unsigned tenth = 0;
    unsigned long rate = 0;
    int end = 0;
    if (std::sscanf(line.c_str(), "%llu bytes in %u.%1u s (%lu B/s)%n", &count, &whole, &tenth,
                    &rate, &end) != 4 ||
        static_cast<size_t>(end) != line.size()) {
        return std::nullopt;
    }
    return count;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
