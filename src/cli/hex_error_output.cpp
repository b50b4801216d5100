#include "cli/hex_error_output.h"

#include <cstdio>

void PrintHexError(const HexError& error) {
    if (error.reason.empty()) {
        return;
    }
    if (error.line > 0) {
        std::fprintf(stderr, "%s:%d:%d: %s\n", error.file.c_str(), error.line, error.column,
                     error.reason.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", error.file.c_str(), error.reason.c_str());
    }
}
