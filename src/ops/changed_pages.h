// SPDX-License-Identifier: MIT
#pragma once
// An upload of only the pages that differ: our bootloader's checksums find them, and only
// those go out by number. Page 0 always goes with them: the first page written takes page 0
// out of the flash into the bootloader's keeping until the jump, so the image's own page 0 is
// what the jump writes back, never a copy of whatever the flash held.

#include <vector>

#include "link/bootloader_link.h"
#include "ops/page_writer.h"

class OperationUi;

// When the checksums do not come through, every page is written, as a whole upload would. The
// plan, told as a notice, counts the pages to write.
class ChangedPagesWriter : public ByNumberWriter {
public:
    ChangedPagesWriter(const std::vector<uint8_t>& image, unsigned pageSize, CBootloaderLink& link,
                       bool eraseAhead, OperationUi& ui)
        : ByNumberWriter(image, pageSize, link, eraseAhead), m_ui(ui) {}
    std::optional<PagePlan> Plan() override;

private:
    OperationUi& m_ui;
};
