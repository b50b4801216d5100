#include "ops/image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool ImageFile::Open(const std::string& path) {
    Close();
    // Non-blocking so that a FIFO given by mistake is refused instead of waiting for a writer.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        Close();
        return false;
    }
    m_length = static_cast<uint64_t>(info.st_size);
    return true;
}

void ImageFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);  // also drops the lock
        m_fd = -1;
    }
    m_length = 0;
}

long ImageFile::Read(uint8_t* buffer, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        const ssize_t count = ::read(m_fd, buffer + filled, size - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return -1;
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<size_t>(count);
    }
    return static_cast<long>(filled);
}
