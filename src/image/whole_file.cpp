#include "image/whole_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A shared lock for the moment of reading: any number of readers (uploads of one file to
// several boards) at once, but not while another program holds the file for writing.
bool ReadRegularFile(int fd, size_t maxBytes, std::string& contents, std::string& reason) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        reason = ErrnoText();
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "not a regular file";
        return false;
    }
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        reason = "held by another program";
        return false;
    }
    for (;;) {
        const size_t old = contents.size();
        contents.resize(old + kReadChunk);
        const ssize_t got = ::read(fd, contents.data() + old, kReadChunk);
        if (got < 0 && errno == EINTR) {
            contents.resize(old);
            continue;
        }
        if (got < 0) {
            reason = "cannot read: " + ErrnoText();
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

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& contents,
                   std::string& reason) {
    contents.clear();
    // Non-blocking, so a FIFO given by mistake is refused instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = ErrnoText();
        return false;
    }
    const bool read = ReadRegularFile(fd, maxBytes, contents, reason);
    ::close(fd);  // also drops the lock
    return read;
}

bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size, std::string& reason) {
    std::filesystem::path target;
    if (!ResolveOutput(path, target, reason)) {
        return false;
    }
    std::string temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && file == nullptr; ++attempt) {
        temporary = TemporaryNameBeside(target);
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
    std::filesystem::rename(temporary, target, renameError);
    if (renameError) {
        reason = renameError.message();
        RemoveQuietly(temporary);
        return false;
    }
    return true;
}
