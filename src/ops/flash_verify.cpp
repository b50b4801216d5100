// SPDX-License-Identifier: MIT
#include "ops/flash_verify.h"

#include "image/flash_page.h"
#include "ops/labels.h"
#include "ops/messages.h"
#include "ops/page_compare.h"
#include "ops/page_names.h"

FlashVerifyOutcome VerifyFlash(const FlashVerifyRequest& request, CSerialPort& port,
                               CBootloaderLink& link, OperationUi& ui) {
    FlashVerifyOutcome outcome;
    OperationSession session(request.link, port, link, ui, outcome);
    const std::optional<BootloaderIdentity> identity = BeginReadback(session, ui, outcome);
    if (!identity) {
        return outcome;
    }
    if (OfferedOrRefused(*identity, tag::kCanChecksum, "checksums", "verify", request.link, ui)) {
        const unsigned pageSize = identity->pageSize;
        const std::vector<uint8_t> bytes = request.image(pageSize);
        outcome.pageCount = static_cast<unsigned>(PagesFor(bytes.size(), pageSize));
        if (bytes.size() > identity->applicationSize) {
            ShowBox(ui, messages::kImageTooLarge,
                    request.path + " is " + std::to_string(bytes.size()) + " bytes; the " +
                        IdentifiedDeviceName(*identity) + "'s application section holds " +
                        std::to_string(identity->applicationSize) + " bytes");
        } else if (FrameRate rate;
                   !SwitchReadbackRate(*identity, request.frameBaud, session, ui, rate)) {
            if (rate.lost) {
                return outcome;  // nothing answers there: a jump would only wait
            }
        } else {
            const PageComparison comparison = ComparePages(bytes, 0, outcome.pageCount, link, ui);
            outcome.compared = comparison.answered;
            outcome.differing = comparison.differing;
            outcome.frameUnsent = comparison.unsent;
            if (!comparison.answered && !comparison.interrupted) {
                ShowBox(ui, messages::kFlashNotCompared,
                        "the bootloader's checksum did not come through, so the flash was not "
                        "compared with " +
                            request.path + LastCause(port) + LowerRateAdvice(rate));
            }
        }
    }
    EndReadback(session, ui, outcome);
    if (!outcome.compared) {
        return outcome;
    }
    const std::string pages = FlashPagesText(PageSpan{0, outcome.pageCount});
    if (outcome.differing.empty()) {
        outcome.done = true;
        ShowBox(ui, messages::kFlashMatches, pages + " as in " + request.path);
    } else {
        ShowBox(ui, messages::kFlashDiffers,
                PageListText(outcome.differing, identity->pageSize) + " of " + pages +
                    (outcome.differing.size() == 1 ? " differs" : " differ") + " from " +
                    request.path);
    }
    return outcome;
}
