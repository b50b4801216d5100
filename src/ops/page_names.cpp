// SPDX-License-Identifier: MIT
#include "ops/page_names.h"

#include <cstdio>

std::string FlashPageName(unsigned page, unsigned pageSize) {
    char text[40];
    std::snprintf(text, sizeof text, "page %u (0x%04X)", page, page * pageSize);
    return text;
}

std::string FlashPagesText(PageSpan span) {
    return span.count == 1 ? "page " + std::to_string(span.first)
                           : "pages " + std::to_string(span.first) + "-" +
                                 std::to_string(span.first + span.count - 1);
}

std::string PageListText(const std::vector<unsigned>& pages, unsigned pageSize) {
    std::string text;
    for (size_t i = 0; i < pages.size();) {
        size_t end = i + 1;
        while (end < pages.size() && pages[end] == pages[end - 1] + 1) {
            ++end;
        }
        std::string run;
        if (end == i + 1) {
            run = FlashPageName(pages[i], pageSize);
        } else {
            char addresses[32];
            std::snprintf(addresses, sizeof addresses, " (0x%04X-0x%04X)", pages[i] * pageSize,
                          (pages[end - 1] + 1) * pageSize - 1);
            run = FlashPagesText(PageSpan{pages[i], pages[end - 1] - pages[i] + 1}) + addresses;
        }
        text += (text.empty() ? "" : ", ") + run;
        i = end;
    }
    return text;
}
