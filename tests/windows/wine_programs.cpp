// SPDX-License-Identifier: MIT
#include "wine_programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == 0) {
        ADD_FAILURE() << name << " is not set: the Windows build's CTest runs this program";
        return "";
    }
    return value;
}

std::string WinePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}
