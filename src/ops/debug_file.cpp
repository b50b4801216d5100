#include "ops/debug_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask

// Empties a regular file (a device or a pipe has nothing to truncate) and makes later writes
// block as writes to a file do.
bool PrepareForWriting(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)) {
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool DebugFile::Create(const std::string& path) {
    Close();
    m_path = path;
    m_position = 0;
    m_lastError.clear();
    // No O_TRUNC here: a file that another program holds must keep its contents. Non-blocking
    // so that a FIFO without a reader is refused instead of waiting for one.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
    if (m_fd < 0) {
        Fail(errno);
        return false;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_lastError = path + ": held by another program";
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    if (!PrepareForWriting(m_fd)) {
        Fail(errno);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

bool DebugFile::WriteByte(uint8_t byte) {
    for (;;) {
        const ssize_t written = ::write(m_fd, &byte, 1);
        if (written == 1) {
            ++m_position;
            return true;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        Fail(written < 0 ? errno : ENOSPC);
        return false;
    }
}

bool DebugFile::Close() {
    if (m_fd < 0) {
        return true;
    }
    // The lock goes with the descriptor. A failure here is not retried: on Linux the
    // descriptor is gone whatever close() reports.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!closed) {
        Fail(errno);
    }
    return closed;
}

// The first failure is the one to report: a close after a failed write would hide it.
void DebugFile::Fail(int error) {
    if (m_lastError.empty()) {
        m_lastError = m_path + ": " + std::strerror(error);
    }
}
