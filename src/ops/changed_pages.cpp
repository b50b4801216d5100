// SPDX-License-Identifier: MIT
#include "ops/changed_pages.h"

#include <string>

#include "ops/operation_ui.h"
#include "ops/page_compare.h"

namespace {

std::string PlanText(const PageComparison& comparison, const std::vector<unsigned>& pages,
                     unsigned pageCount) {
    const std::string of = " of " + std::to_string(pageCount) + " pages";
    if (!comparison.answered) {
        return "changed only: the checksums did not come through, so all" + of + " are written";
    }
    if (pages.empty()) {
        return "changed only: none" + of + " differs from the flash, so none is written";
    }
    const size_t differing = comparison.differing.size();
    std::string text = "changed only: " + std::to_string(differing) + of +
                       (differing == 1 ? " differs" : " differ") + " from the flash";
    if (comparison.differing.front() != 0) {
        text +=
            "; page 0 goes with them, as the jump writes back what the first page written "
            "took into the bootloader's keeping";
    }
    return text;
}

}  // namespace

std::optional<PagePlan> ChangedPagesWriter::Plan() {
    const unsigned pageCount = PageCount();
    const PageComparison comparison = ComparePages(m_image, 0, pageCount, m_link, m_ui);
    if (comparison.interrupted) {
        return std::nullopt;
    }
    PagePlan plan{.pages = comparison.differing, .wholeImage = false};
    std::vector<unsigned>& pages = plan.pages;
    if (!comparison.answered) {
        pages = PageWriter::Plan()->pages;
    } else if (!pages.empty() && pages.front() != 0) {
        pages.insert(pages.begin(), 0);
    }
    m_ui.ShowNotice(PlanText(comparison, pages, pageCount));
    return plan;
}
