// SPDX-License-Identifier: MIT
#include "support/documented_json.h"

#include "support/file_contents.h"
#include "support/paths.h"
#include "support/recorded_lines.h"

namespace {

// The words that stand in backticks in `text`, leaving out what stands in parentheses.
std::set<std::string> QuotedWords(const std::string& text) {
    std::set<std::string> words;
    int depth = 0;
    size_t open = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (c == '`' && depth == 0) {
            if (open == std::string::npos) {
                open = i + 1;
            } else {
                words.insert(text.substr(open, i - open));
                open = std::string::npos;
            }
        }
    }
    return words;
}

}  // namespace

std::map<std::string, std::set<std::string>> DocumentedJsonKeys() {
    std::map<std::string, std::set<std::string>> schema;
    for (const std::string& line : LinesOf(ReadText(test_paths::SourceDir() + "/docs/cli.md"))) {
        // | `result` (dump) | `result`, `ok`, ... |
        const size_t split = line.find(" | ", 2);
        if (line.rfind("| `", 0) != 0 || split == std::string::npos || line.size() < split + 5 ||
            line.compare(line.size() - 2, 2, " |") != 0) {
            continue;
        }
        const std::string head = line.substr(2, split - 2);
        const size_t nameEnd = head.find('`', 1);
        std::string name = head.substr(1, nameEnd - 1);
        const size_t open = head.find('(');
        const size_t close = head.find(')');
        if (open != std::string::npos && close != std::string::npos && close > open) {
            name += "/" + head.substr(open + 1, close - open - 1);
        }
        schema[name] = QuotedWords(line.substr(split + 3, line.size() - 2 - (split + 3)));
    }
    return schema;
}
