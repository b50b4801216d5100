// SPDX-License-Identifier: MIT
#pragma once
// An upload of only the pages that differ: our bootloader's checksums find them, and only
// those go out by number. Page 0 always goes with them: the first page written takes page 0
// out of the flash into the bootloader's keeping until the jump, so the image's own page 0 is
// what the jump writes back, never a copy of whatever the flash held.

#include <vector>

#include "link/bootloader_link.h"
#include "ops/firmware_upload.h"

enum class ChangedPagesResult {
    Sent,         // the pages that differed were written (none, when none did)
    Failed,       // a page was not taken; a box said which
    Interrupted,  // stopped on request between two exchanges
};

// `image` in the device's pages, `outcome.pageCount` of them. When the checksums do not come
// through, every page is written, as a whole upload would. The progress counts the pages to
// write; `outcome.pagesSent` those written.
ChangedPagesResult SendChangedPages(const std::vector<uint8_t>& image, bool eraseAhead,
                                    CBootloaderLink& link, UploadUi& ui, UploadOutcome& outcome);
