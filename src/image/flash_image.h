// SPDX-License-Identifier: MIT
#pragma once
// The 64 KiB of flash a HEX file describes: erased wherever no record sets a byte.

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/flash_page.h"

class FlashImage {
public:
    static constexpr size_t kAddressSpace = 0x10000;
    FlashImage() { m_bytes.fill(kErasedByte); }

    // A later placement over the same addresses wins. `address + count` is at most
    // kAddressSpace.
    void Place(uint16_t address, const uint8_t* data, size_t count);

    // Bytes from address 0 through the end of the last page that holds data; one page when
    // nothing does. `pageSize` divides kAddressSpace.
    size_t ImageLength(size_t pageSize) const;
    // Some record set a byte: a file of nothing but its end record has nothing to flash.
    bool HoldsData() const { return m_end > 0; }
    const uint8_t* Bytes() const { return m_bytes.data(); }

private:
    std::array<uint8_t, kAddressSpace> m_bytes;
    size_t m_end = 0;  // one past the highest address set
};
