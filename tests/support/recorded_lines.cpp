#include "support/recorded_lines.h"

#include <algorithm>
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
