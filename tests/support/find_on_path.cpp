// SPDX-License-Identifier: MIT
#include "support/find_on_path.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / program;
        if (std::filesystem::exists(candidate)) {
            return candidate.string();
        }
    }
    return {};
}
