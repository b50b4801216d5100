// SPDX-License-Identifier: MIT
#include "image/flash_image.h"

#include <algorithm>
#include <cstring>

void FlashImage::Place(uint16_t address, const uint8_t* data, size_t count) {
    if (count == 0) {
        return;
    }
    std::memcpy(m_bytes.data() + address, data, count);
    m_end = std::max(m_end, address + count);
}

size_t FlashImage::ImageLength(size_t pageSize) const {
    const size_t pages = std::max<size_t>(1, PagesFor(m_end, pageSize));
    return pages * pageSize;
}
