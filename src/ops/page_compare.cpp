// SPDX-License-Identifier: MIT
#include "ops/page_compare.h"

#include <algorithm>

#include "image/flash_page.h"
#include "ops/operation_ui.h"

namespace {

// One 'C' against the expected pages; nullopt when its answer did not come through, with
// `unsent` set when the frame could not be written.
std::optional<bool> RangeMatches(const std::vector<uint8_t>& expected, unsigned base,
                                 unsigned first, unsigned count, CBootloaderLink& link,
                                 bool& unsent) {
    const ChecksumResult checksum =
        link.PagesChecksum(static_cast<uint16_t>(first), static_cast<uint16_t>(count));
    if (!checksum) {
        unsent = checksum.unsent;
        return std::nullopt;
    }
    return checksum.crc == ImagePagesCrc(expected, first - base, count, link.PageSize());
}

}  // namespace

std::vector<uint8_t> ImagePageBytes(const std::vector<uint8_t>& image, unsigned index,
                                    unsigned pageSize) {
    std::vector<uint8_t> page(pageSize, kErasedByte);
    const size_t at = size_t{index} * pageSize;
    if (at < image.size()) {
        const size_t count = std::min<size_t>(pageSize, image.size() - at);
        std::copy_n(image.begin() + static_cast<long>(at), count, page.begin());
    }
    return page;
}

uint32_t ImagePagesCrc(const std::vector<uint8_t>& bytes, unsigned first, unsigned count,
                       unsigned pageSize) {
    uint32_t crc = tag::kCrc32Start;
    for (unsigned index = first; index < first + count; ++index) {
        const std::vector<uint8_t> page = ImagePageBytes(bytes, index, pageSize);
        crc = tag::Crc32(page.data(), page.size(), crc);
    }
    return crc;
}

PageComparison ComparePages(const std::vector<uint8_t>& expected, unsigned first, unsigned count,
                            CBootloaderLink& link, OperationUi& ui) {
    PageComparison result;
    const auto ask = [&](unsigned from, unsigned pages) -> std::optional<bool> {
        if (ui.StopRequested()) {
            result.interrupted = true;
            return std::nullopt;
        }
        return RangeMatches(expected, first, from, pages, link, result.unsent);
    };
    // A part as large as the range it is part of is known to differ already.
    const auto askPart = [&](unsigned from, unsigned pages, unsigned ofPages) {
        return pages == ofPages ? std::optional<bool>(false) : ask(from, pages);
    };
    const unsigned end = first + count;
    for (unsigned range = first; range < end; range += tag::kChecksumPagesAtOnce) {
        const unsigned rangePages = std::min(tag::kChecksumPagesAtOnce, end - range);
        const std::optional<bool> same = ask(range, rangePages);
        if (!same) {
            return result;
        }
        for (unsigned run = range; !*same && run < range + rangePages; run += kCompareRunPages) {
            const unsigned runPages = std::min(kCompareRunPages, range + rangePages - run);
            const std::optional<bool> runSame = askPart(run, runPages, rangePages);
            if (!runSame) {
                return result;
            }
            for (unsigned page = run; !*runSame && page < run + runPages; ++page) {
                const std::optional<bool> pageSame = askPart(page, 1, runPages);
                if (!pageSame) {
                    return result;
                }
                if (!*pageSame) {
                    result.differing.push_back(page);
                }
            }
        }
    }
    result.answered = true;
    return result;
}
