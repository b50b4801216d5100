// SPDX-License-Identifier: MIT
#pragma once
// The target's flash, page by page.

#include <cstdint>
#include <string>
#include <vector>

class FlashMemory {
public:
    FlashMemory(size_t size, size_t pageSize);

    size_t PageSize() const { return m_pageSize; }
    size_t PageCount() const { return m_bytes.size() / m_pageSize; }
    uint8_t At(size_t address) const { return m_bytes[address]; }
    // False when the page lies past the end of the flash.
    bool WritePage(size_t index, const std::vector<uint8_t>& page);
    void ErasePage(size_t index);
    // From address 0; the rest stays as it was. The caller keeps it within the flash.
    void Load(const std::vector<uint8_t>& bytes);
    // What a reset looks at to tell whether there is an application to start.
    bool FirstWordErased() const;
    // Writes the image to `path` through a temporary file, so that a failed write never
    // leaves a half-written image under that name.
    bool Save(const std::string& path, std::string* error) const;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pageSize;
};

// 8 KiB for mega8/8515/8535, 16 KiB for mega16, 32 KiB for mega32 and for codes we do not know.
size_t FlashSizeForCode(uint8_t code);
