#include "support/readme_schema.h"

#include <regex>
#include <sstream>

#include "support/file_contents.h"
#include "support/paths.h"

std::map<std::string, std::set<std::string>> DocumentedJsonKeys() {
    const std::string readme = ReadText(test_paths::SourceDir() + "/README.md");
    std::map<std::string, std::set<std::string>> schema;
    const std::regex row(R"(^\| `(\w+)`( \((\w+)\))? \| (.*) \|$)");
    const std::regex parenthesised(R"(\([^)]*\))");
    const std::regex word("`(\\w+)`");
    std::istringstream in(readme);
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, row)) {
            continue;
        }
        const std::string name = match[1].str() + (match[3].matched ? "/" + match[3].str() : "");
        const std::string keys = std::regex_replace(match[4].str(), parenthesised, "");
        std::set<std::string>& set = schema[name];
        for (auto it = std::sregex_iterator(keys.begin(), keys.end(), word);
             it != std::sregex_iterator(); ++it) {
            set.insert((*it)[1].str());
        }
    }
    return schema;
}
