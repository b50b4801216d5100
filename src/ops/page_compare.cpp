// SPDX-License-Identifier: MIT
#include "ops/page_compare.h"

#include <algorithm>

#include "ops/operation_ui.h"

namespace {

constexpr uint8_t kErasedByte = 0xFF;

// One 'C' against the expected pages; nullopt when its answer did not come through.
std::optional<bool> RangeMatches(const std::vector<uint8_t>& expected, unsigned base,
                                 unsigned first, unsigned count, CBootloaderLink& link) {
    const std::optional<uint16_t> crc =
        link.PagesChecksum(static_cast<uint16_t>(first), static_cast<uint16_t>(count));
    if (!crc) {
        return std::nullopt;
    }
    return *crc == ImagePagesCrc(expected, first - base, count, link.PageSize());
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

uint16_t ImagePagesCrc(const std::vector<uint8_t>& bytes, unsigned first, unsigned count,
                       unsigned pageSize) {
    uint16_t crc = 0xFFFF;
    for (unsigned index = first; index < first + count; ++index) {
        const std::vector<uint8_t> page = ImagePageBytes(bytes, index, pageSize);
        crc = tag::Crc16(page.data(), page.size(), crc);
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
        return RangeMatches(expected, first, from, pages, link);
    };
    const std::optional<bool> whole = ask(first, count);
    if (!whole) {
        return result;
    }
    if (!*whole) {
        for (unsigned run = first; run < first + count; run += kCompareRunPages) {
            const unsigned runPages = std::min(kCompareRunPages, first + count - run);
            // A run of one page was answered by the whole range's own checksum.
            std::optional<bool> same = count == 1 ? std::optional<bool>(false) : ask(run, runPages);
            if (!same) {
                return result;
            }
            for (unsigned page = run; !*same && page < run + runPages; ++page) {
                const std::optional<bool> pageSame = runPages == 1 ? false : ask(page, 1);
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
