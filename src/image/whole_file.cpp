#include "image/whole_file.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/platform_file.h"

namespace {

// A clash means another writer picked the same name at the same moment; a few fresh names
// settle it, and a folder that refuses them all has a problem we report instead.
constexpr int kTemporaryNameAttempts = 8;
constexpr size_t kReadChunk = 64 * 1024;

std::string TemporaryNameBeside(const std::filesystem::path& path) {
    thread_local std::mt19937 random{std::random_device{}()};
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    return path.string() + suffix;
}

bool WriteAndClose(PlatformFile& file, const uint8_t* data, size_t size, std::string& reason) {
    const bool written = file.Write(data, size, reason);
    std::string closeReason;
    const bool closed = file.Close(&closeReason);
    if (written && !closed) {
        reason = closeReason;
    }
    return written && closed;
}

// Where a new file for `path` must go: through a symlink to the file it names, so the link
// stays a link. False for something that exists and is no regular file (a device, a folder).
bool ResolveOutput(const std::string& path, std::filesystem::path& target, std::string& reason) {
    std::error_code error;
    target = std::filesystem::weakly_canonical(path, error);
    if (error) {
        reason = error.message();
        return false;
    }
    const auto status = std::filesystem::status(target, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        reason = std::filesystem::is_directory(status) ? "is a folder, not a file"
                                                       : "exists and is not a regular file";
        return false;
    }
    return true;
}

void RemoveQuietly(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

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

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& reason) {
    std::filesystem::path target;
    if (!ResolveOutput(path, target, reason)) {
        return false;
    }
    std::string temporary;
    PlatformFile file;
    bool taken = true;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && taken; ++attempt) {
        temporary = TemporaryNameBeside(target);
        if (file.CreateNew(temporary, taken, reason)) {
            break;
        }
    }
    if (!file.IsOpen()) {
        return false;
    }
    if (!WriteAndClose(file, data, size, reason) ||
        !ReplaceByRename(temporary, target.string(), reason)) {
        RemoveQuietly(temporary);
        return false;
    }
    return true;
}
