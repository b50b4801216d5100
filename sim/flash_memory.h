#pragma once
// The target's flash: pages land one after another from address 0.

#include <cstdint>
#include <string>
#include <vector>

class FlashMemory {
public:
    FlashMemory(size_t size, size_t pageSize);

    size_t PageSize() const { return m_pageSize; }
    size_t PageCount() const { return m_bytes.size() / m_pageSize; }
    // False when the page lies past the end of the flash.
    bool WritePage(size_t index, const std::vector<uint8_t>& page);
    // Writes the image to `path` through a temporary file, so that a failed write never
    // leaves a half-written image under that name.
    bool Save(const std::string& path, std::string* error) const;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pageSize;
};

// 8 KiB for mega8/8515/8535, 16 KiB for mega16, 32 KiB for mega32 and for codes we do not know.
size_t FlashSizeForCode(uint8_t code);
