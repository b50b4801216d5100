// SPDX-License-Identifier: MIT
#include "cli/standard_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/console.h"

bool ReadStandardInput(size_t limit, std::string* contents, std::string* reason) {
    UseBinaryMode(stdin);
    contents->clear();
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        contents->append(buffer, got);
        if (contents->size() > limit) {
            *reason = "more than " + std::to_string(limit) + " bytes";
            return false;
        }
    }
    if (std::ferror(stdin)) {
        *reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteStandardOutput(const uint8_t* bytes, size_t size, std::string* reason) {
    UseBinaryMode(stdout);
    // fflush as well: a full disk or a closed pipe shows only there.
    if (std::fwrite(bytes, 1, size, stdout) != size || std::fflush(stdout) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    return true;
}
