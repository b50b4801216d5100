// SPDX-License-Identifier: MIT
#pragma once
// The flash against the pages a host expects there, by our bootloader's checksums ('C', a
// CRC-32 independent of the frames' own checks) alone: nothing is read or written. Used to
// verify an image, to confirm pages read back, and to find the pages an upload must write.

#include <cstdint>
#include <vector>

#include "link/bootloader_link.h"

class OperationUi;

// Pages checked in one 'C' once a range of tag::kChecksumPagesAtOnce differs: one changed page
// in 128 costs 4 + 2 + 16 frames.
constexpr unsigned kCompareRunPages = 16;

// Page `index` of `image` as it goes to the flash: its tail past the image erased (0xFF).
std::vector<uint8_t> ImagePageBytes(const std::vector<uint8_t>& image, unsigned index,
                                    unsigned pageSize);

// The CRC-32 our bootloader computes over `count` pages of `bytes` from page `first` (each
// page as ImagePageBytes gives it).
uint32_t ImagePagesCrc(const std::vector<uint8_t>& bytes, unsigned first, unsigned count,
                       unsigned pageSize);

struct PageComparison {
    // Every checksum asked for came through; otherwise `differing` is not to be trusted.
    bool answered = false;
    bool interrupted = false;
    bool unsent = false;              // a 'C' could not be written: the line takes no frame
    std::vector<unsigned> differing;  // page numbers, ascending
};

// Which of the pages `first` .. `first + count - 1` of the flash differ from those pages of
// `expected` (which holds page `first` at its start): ranges of tag::kChecksumPagesAtOnce
// first, then runs of kCompareRunPages in a range that differs, then each page of a run that
// differs.
PageComparison ComparePages(const std::vector<uint8_t>& expected, unsigned first, unsigned count,
                            CBootloaderLink& link, OperationUi& ui);
