#include "image/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

// A clash means another writer picked the same name at the same moment; a few fresh names
// settle it, and a folder that refuses them all has a problem we report instead.
constexpr int kTemporaryNameAttempts = 8;
constexpr size_t kReadChunk = 64 * 1024;

std::string ErrnoText() {
    return std::strerror(errno);
}

std::string TemporaryNameBeside(const std::filesystem::path& path) {
    thread_local std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    return path.string() + suffix;
}

bool WriteAndClose(std::FILE* file, const uint8_t* data, size_t size, std::string& reason) {
    const bool written = std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
    if (!written) {
        reason = ErrnoText();
    }
    const bool closed = std::fclose(file) == 0;
    if (written && !closed) {
        reason = ErrnoText();
    }
    return written && closed;
}

void RemoveQuietly(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& contents,
                   std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = "cannot open: " + ErrnoText();
        return false;
    }
    std::error_code sizeError;
    const auto expected = std::filesystem::file_size(path, sizeError);
    contents.clear();
    if (!sizeError && expected <= maxBytes) {
        contents.reserve(static_cast<size_t>(expected));
    }
    bool ok = true;
    for (;;) {
        const size_t old = contents.size();
        contents.resize(old + kReadChunk);
        const size_t got = std::fread(contents.data() + old, 1, kReadChunk, file);
        contents.resize(old + got);
        if (contents.size() > maxBytes) {
            reason = "larger than " + std::to_string(maxBytes) + " bytes";
            ok = false;
            break;
        }
        if (got < kReadChunk) {
            if (std::ferror(file) != 0) {
                reason = "cannot read: " + ErrnoText();
                ok = false;
            }
            break;
        }
    }
    std::fclose(file);
    return ok;
}

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& reason) {
    std::string temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && file == nullptr; ++attempt) {
        temporary = TemporaryNameBeside(path);
        file = std::fopen(temporary.c_str(), "wbx");
        if (file == nullptr && errno != EEXIST) {
            break;
        }
    }
    if (file == nullptr) {
        reason = ErrnoText();
        return false;
    }
    if (!WriteAndClose(file, data, size, reason)) {
        RemoveQuietly(temporary);
        return false;
    }
    std::error_code renameError;
    std::filesystem::rename(temporary, path, renameError);
    if (renameError) {
        reason = renameError.message();
        RemoveQuietly(temporary);
        return false;
    }
    return true;
}
