// SPDX-License-Identifier: MIT
#include "ops/flash_read.h"

#include "ops/labels.h"
#include "ops/messages.h"
#include "ops/page_compare.h"

namespace {

// Rounds of reading again the pages whose checksum differs from what came: a noisy line
// rarely needs a second.
constexpr int kReadRounds = 3;

unsigned ApplicationPages(const BootloaderIdentity& identity) {
    return identity.applicationSize / identity.pageSize;
}

// Reads every page of the span, then has the bootloader's checksum confirm them, reading
// again those that differ. False after a box, or on a stop.
bool ReadPages(FlashContents& contents, CBootloaderLink& link, CSerialPort& port, OperationUi& ui,
               FlashReadOutcome& outcome) {
    const unsigned pageSize = contents.pageSize;
    const PageSpan span = contents.pages;
    contents.bytes.assign(size_t{span.count} * pageSize, 0);
    const auto readPage = [&](unsigned page) {
        if (ui.StopRequested()) {
            return false;
        }
        const LinkResult read =
            link.ReadPageAt(static_cast<uint16_t>(page),
                            contents.bytes.data() + size_t{page - span.first} * pageSize);
        outcome.frameUnsent = read.unsent;
        if (read) {
            return true;
        }
        if (!ui.StopRequested()) {
            ShowBox(ui, messages::kFlashReadError,
                    FlashPageName(page, pageSize) + " did not come through whole after " +
                        std::to_string(kReadPageTries) + " tries; nothing was saved" +
                        LastCause(port) + LowerRateAdvice(outcome.frameRate));
        }
        return false;
    };
    for (unsigned page = span.first; page < span.first + span.count; ++page) {
        ui.ShowPagesRead(outcome.pagesRead, span.count);
        if (!readPage(page)) {
            return false;
        }
        ++outcome.pagesRead;
    }
    ui.ShowPagesRead(outcome.pagesRead, span.count);
    for (int round = 0; round < kReadRounds; ++round) {
        const PageComparison check = ComparePages(contents.bytes, span.first, span.count, link, ui);
        outcome.frameUnsent = check.unsent;
        if (check.interrupted) {
            return false;
        }
        if (!check.answered) {
            ShowBox(ui, messages::kFlashReadError,
                    "the bootloader's checksum of " + FlashPagesText(span) +
                        " did not come through, so what was read is not confirmed; nothing was "
                        "saved" +
                        LastCause(port) + LowerRateAdvice(outcome.frameRate));
            return false;
        }
        if (check.differing.empty()) {
            return true;
        }
        for (const unsigned page : check.differing) {
            if (!readPage(page)) {
                return false;
            }
        }
    }
    ShowBox(ui, messages::kFlashReadError,
            "the pages read still differ from the bootloader's checksum after " +
                std::to_string(kReadRounds) + " rounds of reading them again; nothing was saved");
    return false;
}

}  // namespace

FlashReadOutcome ReadFlash(const FlashReadRequest& request, CSerialPort& port,
                           CBootloaderLink& link, OperationUi& ui) {
    FlashReadOutcome outcome;
    OperationSession session(request.link, port, link, ui, outcome);
    const std::optional<BootloaderIdentity> identity = BeginReadback(session, ui, outcome);
    if (!identity) {
        return outcome;
    }
    FlashContents contents;
    bool confirmed = false;
    if (OfferedOrRefused(*identity, tag::kCanReadPage | tag::kCanChecksum, "page read", "read",
                         request.link, ui)) {
        const unsigned sectionPages = ApplicationPages(*identity);
        contents.pageSize = identity->pageSize;
        contents.pages = request.pages.value_or(PageSpan{0, sectionPages});
        outcome.pages = contents.pages;
        outcome.pageSize = contents.pageSize;
        if (contents.pages.count == 0 || contents.pages.first >= sectionPages ||
            contents.pages.count > sectionPages - contents.pages.first) {
            ShowBox(ui, messages::kFlashReadError,
                    FlashPagesText(contents.pages) + " lie past the application section: the " +
                        IdentifiedDeviceName(*identity) + "'s holds " +
                        FlashPagesText(PageSpan{0, sectionPages}) + " (" +
                        std::to_string(identity->applicationSize) + " bytes)");
        } else if (SwitchReadbackRate(*identity, request.frameBaud, session, ui,
                                      outcome.frameRate)) {
            confirmed = ReadPages(contents, link, port, ui, outcome);
        }
    }
    if (outcome.frameRate.lost) {
        return outcome;  // nothing answers there: a jump would only wait
    }
    EndReadback(session, ui, outcome);
    if (!confirmed) {
        return outcome;
    }
    const std::string error = request.save ? request.save(contents) : "";
    if (!error.empty()) {
        ShowBox(ui, messages::kOutputFileError, error);
        return outcome;
    }
    outcome.done = true;
    ShowBox(ui, messages::kFlashReadOk,
            std::to_string(contents.bytes.size()) + " bytes (" + FlashPagesText(contents.pages) +
                ") in " + request.savedAs);
    return outcome;
}
