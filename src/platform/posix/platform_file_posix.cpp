// SPDX-License-Identifier: MIT
// POSIX side of PlatformFile: open(2) and friends, flock() for the holds (shared to read,
// exclusive to write), fstat() for what kind of file it is.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform_file.h"

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kGroupBits = 0070;

std::string ErrnoText() {
    return std::strerror(errno);
}

int Fd(intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

bool PlatformFile::OpenToRead(const std::string& path, std::string& reason) {
    Close();
    // Non-blocking, so a FIFO given by mistake is refused instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = ErrnoText();
        return false;
    }
    m_handle = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        reason = ErrnoText();
    } else if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "not a regular file";
    } else if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        reason = "held by another program";
    } else {
        return true;
    }
    Close();
    return false;
}

bool PlatformFile::OpenToWrite(const std::string& path, std::string& reason) {
    Close();
    // No O_TRUNC: see Truncate. Non-blocking so that a FIFO without a reader is refused instead
    // of waiting for one; writes block again once it is open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        reason = ErrnoText();
        return false;
    }
    m_handle = fd;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        reason = "held by another program";
        Close();
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = ErrnoText();
        Close();
        return false;
    }
    return true;
}

bool PlatformFile::CreateNew(const std::string& path, bool& exists, std::string& reason) {
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    exists = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        reason = ErrnoText();
        return false;
    }
    m_handle = fd;
    return true;
}

bool PlatformFile::OpenToReplace(const std::string& path, std::string& reason) {
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = ErrnoText();
        return false;
    }
    m_handle = fd;
    // Shared: a writer of ours holds its file exclusively, two replacements do not clash.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        reason = "held by another program";
        Close();
        return false;
    }
    return true;
}

bool PlatformFile::TakePermissionsOf(const PlatformFile& original, std::string& reason) {
    struct stat wanted {};
    struct stat own {};
    if (::fstat(Fd(original.m_handle), &wanted) != 0 || ::fstat(Fd(m_handle), &own) != 0) {
        reason = ErrnoText();
        return false;
    }
    mode_t mode = wanted.st_mode & kPermissionBits;
    // The group bits belong to the file's group. Where we may not give the copy that group
    // (only its members may), they would open it to our own group instead: they are dropped.
    if (own.st_gid != wanted.st_gid &&
        ::fchown(Fd(m_handle), static_cast<uid_t>(-1), wanted.st_gid) != 0) {
        mode &= ~kGroupBits;
    }
    if (::fchmod(Fd(m_handle), mode) != 0) {
        reason = ErrnoText();
        return false;
    }
    return true;
}

long PlatformFile::Read(uint8_t* buffer, size_t size, std::string& reason) {
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(Fd(m_handle), buffer + filled, size - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            reason = ErrnoText();
            return -1;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    return static_cast<long>(filled);
}

bool PlatformFile::Write(const uint8_t* data, size_t size, std::string& reason) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(Fd(m_handle), data + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing without an error has run out of room.
            reason = written < 0 ? ErrnoText() : std::strerror(ENOSPC);
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

bool PlatformFile::Truncate(std::string& reason) {
    struct stat info {};
    if (::fstat(Fd(m_handle), &info) != 0 ||
        (S_ISREG(info.st_mode) && ::ftruncate(Fd(m_handle), 0) != 0)) {
        reason = ErrnoText();
        return false;
    }
    return true;
}

bool PlatformFile::Close(std::string* reason) {
    if (!IsOpen()) {
        return true;
    }
    // The hold goes with the descriptor. A failure is not retried: on Linux the descriptor is
    // gone whatever close() reports.
    const bool closed = ::close(Fd(m_handle)) == 0;
    m_handle = kClosed;
    if (!closed && reason != nullptr) {
        *reason = ErrnoText();
    }
    return closed;
}

PathKind KindOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return PathKind::Missing;
    }
    if (S_ISREG(info.st_mode)) {
        return PathKind::RegularFile;
    }
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool ReplaceByRename(const std::string& from, const std::string& to, std::string& reason) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        reason = ErrnoText();
        return false;
    }
    return true;
}

void RemoveFileAtOnce(const char* path) noexcept {
    ::unlink(path);
}
