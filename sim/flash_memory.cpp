#include "flash_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "link/device_table.h"

namespace {

constexpr uint8_t kErased = 0xFF;
constexpr size_t kUnknownDeviceFlash = 32 * 1024;

}  // namespace

size_t FlashSizeForCode(uint8_t code) {
    const DeviceInfo* device = FindDevice(code);
    return device != nullptr ? device->flashSize : kUnknownDeviceFlash;
}

FlashMemory::FlashMemory(size_t size, size_t pageSize)
    : m_bytes(size, kErased), m_pageSize(pageSize) {}

bool FlashMemory::WritePage(size_t index, const std::vector<uint8_t>& page) {
    if (index >= PageCount() || page.size() != m_pageSize) {
        return false;
    }
    std::copy(page.begin(), page.end(),
              m_bytes.begin() + static_cast<std::ptrdiff_t>(index * m_pageSize));
    return true;
}

void FlashMemory::ErasePage(size_t index) {
    if (index < PageCount()) {
        std::fill_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(index * m_pageSize), m_pageSize,
                    kErased);
    }
}

void FlashMemory::Load(const std::vector<uint8_t>& bytes) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), m_bytes.size()), m_bytes.begin());
}

bool FlashMemory::FirstWordErased() const {
    return m_bytes[0] == kErased && m_bytes[1] == kErased;
}

bool FlashMemory::Save(const std::string& path, std::string* error) const {
    const std::string partial = path + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        *error = partial + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(m_bytes.data(), 1, m_bytes.size(), file) == m_bytes.size();
    const int writeErrno = errno;
    if (std::fclose(file) != 0 || !written) {
        *error = partial + ": " + std::strerror(written ? errno : writeErrno);
        std::remove(partial.c_str());
        return false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        *error = path + ": " + std::strerror(errno);
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
