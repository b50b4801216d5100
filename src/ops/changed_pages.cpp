// SPDX-License-Identifier: MIT
#include "ops/changed_pages.h"

#include <algorithm>
#include <string>

#include "ops/flash_readback.h"
#include "ops/messages.h"
#include "ops/page_compare.h"

namespace {

constexpr unsigned kFullPercent = 100;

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

ChangedPagesResult SendChangedPages(const std::vector<uint8_t>& image, bool eraseAhead,
                                    CBootloaderLink& link, UploadUi& ui, UploadOutcome& outcome) {
    const unsigned pageSize = link.PageSize();
    const PageComparison comparison = ComparePages(image, 0, outcome.pageCount, link, ui);
    if (comparison.interrupted) {
        return ChangedPagesResult::Interrupted;
    }
    std::vector<unsigned> pages = comparison.differing;
    if (!comparison.answered) {
        pages.resize(outcome.pageCount);
        for (unsigned page = 0; page < outcome.pageCount; ++page) {
            pages[page] = page;
        }
    } else if (!pages.empty() && pages.front() != 0) {
        pages.insert(pages.begin(), 0);
    }
    ui.ShowNotice(PlanText(comparison, pages, outcome.pageCount));

    const auto count = static_cast<unsigned>(pages.size());
    UploadProgress progress{
        .stage = UploadStage::Ready, .imageLength = uint64_t{count} * pageSize, .pageCount = count};
    ui.ShowProgress(progress);
    progress.stage = UploadStage::Sending;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (ui.StopRequested()) {
            return ChangedPagesResult::Interrupted;
        }
        const std::vector<uint8_t> page = ImagePageBytes(image, pages[i], pageSize);
        // The erase ahead only for the page that really goes next: any other would stay erased.
        const bool eraseNext = eraseAhead && i + 1 < pages.size() && pages[i + 1] == pages[i] + 1;
        if (!link.WritePageAt(static_cast<uint16_t>(pages[i]), page.data(), eraseNext)) {
            if (ui.StopRequested()) {
                return ChangedPagesResult::Interrupted;
            }
            ShowBox(ui, messages::kFlashWriteError,
                    FlashPageName(pages[i], pageSize) + " was not taken by the bootloader after " +
                        std::to_string(kPageAtTries) +
                        " tries: the target stays in its bootloader; upload again" +
                        LowerRateAdvice(outcome.frameRate));
            return ChangedPagesResult::Failed;
        }
        outcome.pagesSent = ++progress.pagesSent;
        progress.bytesSent += pageSize;
        progress.percent = static_cast<unsigned>(progress.bytesSent * kFullPercent /
                                                 std::max<uint64_t>(progress.imageLength, 1));
        ui.ShowProgress(progress);
    }
    if (pages.empty()) {
        progress.percent = kFullPercent;
        ui.ShowProgress(progress);
    }
    return ChangedPagesResult::Sent;
}
