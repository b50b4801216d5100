// SPDX-License-Identifier: MIT
#include "flash_memory.h"

#include <algorithm>
#include <cstddef>

#include "link/device_table.h"
#include "platform/output_file.h"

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

// Through the programs' one output writer: a link stays a link, a replaced file keeps its mode,
// and a device or a folder under that name is refused rather than renamed over.
bool FlashMemory::Save(const std::string& path, std::string* error) const {
    std::string reason;
    if (!ReplaceFile(path, m_bytes.data(), m_bytes.size(), reason)) {
        *error = path + ": " + reason;
        return false;
    }
    return true;
}
