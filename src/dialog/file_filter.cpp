// SPDX-License-Identifier: MIT
#include "dialog/file_filter.h"

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar = filter.find('|'); bar != std::string::npos; bar = filter.find('|', start)) {
        fields.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(filter.substr(start));

    std::vector<FileFilter> filters;
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].empty()) {
            break;
        }
        if (!fields[i + 1].empty()) {
            filters.push_back({fields[i], fields[i + 1]});
        }
    }
    return filters;
}
