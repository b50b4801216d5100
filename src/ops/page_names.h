// SPDX-License-Identifier: MIT
#pragma once
// Flash pages as every operation names them: from 0, as the bootloader numbers them, with
// their flash addresses.

#include <string>
#include <vector>

// Flash pages counted from 0, as the bootloader numbers them.
struct PageSpan {
    unsigned first = 0;
    unsigned count = 0;
};

// "page 5 (0x0140)".
std::string FlashPageName(unsigned page, unsigned pageSize);
// "page 0", "pages 0-15": a span of them.
std::string FlashPagesText(PageSpan span);
// "page 3 (0x00C0), pages 7-9 (0x01C0-0x027F)": pages in ascending order, runs of them joined.
std::string PageListText(const std::vector<unsigned>& pages, unsigned pageSize);
