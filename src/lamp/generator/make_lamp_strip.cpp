// SPDX-License-Identifier: MIT
// zentrik-lamp-strip: writes the lamp strip bitmap from its drawn art.
//   zentrik-lamp-strip res/lamps.bmp
// The file is written beside its destination first and renamed into place, so a failed run
// never leaves a half-written bitmap behind.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "lamp/generator/lamp_art.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error) {
    const std::string temporary = path + ".partial";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = std::strerror(written ? errno : writeErrno);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "zentrik-lamp-strip";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: %s OUTPUT.bmp\n", program);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", program);
        return kExitUsage;
    }
    std::string error;
    if (!WriteFileAtomically(argv[1], lamp_art::StripBmpFile(), &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], error.c_str());
        return kExitFailure;
    }
    return 0;
}
