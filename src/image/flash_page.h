// SPDX-License-Identifier: MIT
#pragma once
// Two facts of flash pages that the page image, the upload and the simulated chips share.

#include <cstddef>
#include <cstdint>

// What erased flash reads: every byte that no record of an image sets, and the padding of a
// page that the image ends inside.
constexpr uint8_t kErasedByte = 0xFF;

// How many pages `bytes` bytes take, the last one perhaps partly filled.
constexpr size_t PagesFor(size_t bytes, size_t pageSize) {
    return (bytes + pageSize - 1) / pageSize;
}
