// SPDX-License-Identifier: MIT
#include "image/whole_file.h"

#include "platform/platform_file.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

// Held shared for the moment of reading: any number of readers (uploads of one file to several
// boards) at once, but not while another program holds the file for writing.
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& contents,
                   std::string& reason) {
    contents.clear();
    PlatformFile file;
    if (!file.OpenToRead(path, reason)) {
        return false;
    }
    for (;;) {
        const size_t old = contents.size();
        contents.resize(old + kReadChunk);
        const long got =
            file.Read(reinterpret_cast<uint8_t*>(contents.data() + old), kReadChunk, reason);
        if (got < 0) {
            reason = "cannot read: " + reason;
            contents.resize(old);
            return false;
        }
        contents.resize(old + static_cast<size_t>(got));
        if (contents.size() > maxBytes) {
            reason = "larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        if (got == 0) {
            return true;
        }
    }
}
