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

// One read of a span of pages into `contents`, as its steps share it.
struct PageRead {
    FlashContents& contents;
    CBootloaderLink& link;
    const CSerialPort& port;
    OperationUi& ui;
    FlashReadOutcome& outcome;
};

// Page `page` into its place; false after the box that says it did not come, or on a stop.
bool ReadPage(PageRead& read, unsigned page) {
    if (read.ui.StopRequested()) {
        return false;
    }
    FlashContents& contents = read.contents;
    const LinkResult result = read.link.ReadPageAt(
        static_cast<uint16_t>(page),
        contents.bytes.data() + size_t{page - contents.pages.first} * contents.pageSize);
    read.outcome.frameUnsent = result.unsent;
    if (result) {
        return true;
    }
    if (!read.ui.StopRequested()) {
        ShowBox(read.ui, messages::kFlashReadError,
                FlashPageName(page, contents.pageSize) + " did not come through whole after " +
                    std::to_string(kReadPageTries) + " tries; nothing was saved" +
                    LastCause(read.port) + LowerRateAdvice(read.outcome.frameRate));
    }
    return false;
}

// Every page of the span once, the count shown before each and after the last.
bool ReadEveryPage(PageRead& read) {
    const PageSpan span = read.contents.pages;
    read.contents.bytes.assign(size_t{span.count} * read.contents.pageSize, 0);
    for (unsigned page = span.first; page < span.first + span.count; ++page) {
        read.ui.ShowPagesRead(read.outcome.pagesRead, span.count);
        if (!ReadPage(read, page)) {
            return false;
        }
        ++read.outcome.pagesRead;
    }
    read.ui.ShowPagesRead(read.outcome.pagesRead, span.count);
    return true;
}

// The bootloader's checksums confirm what was read, the pages that differ read again. False
// after a box, or on a stop.
bool ConfirmPages(PageRead& read) {
    const PageSpan span = read.contents.pages;
    for (int round = 0; round < kReadRounds; ++round) {
        const PageComparison check =
            ComparePages(read.contents.bytes, span.first, span.count, read.link, read.ui);
        read.outcome.frameUnsent = check.unsent;
        if (check.interrupted) {
            return false;
        }
        if (!check.answered) {
            ShowBox(read.ui, messages::kFlashReadError,
                    "the bootloader's checksum of " + FlashPagesText(span) +
                        " did not come through, so what was read is not confirmed; nothing was "
                        "saved" +
                        LastCause(read.port) + LowerRateAdvice(read.outcome.frameRate));
            return false;
        }
        if (check.differing.empty()) {
            return true;
        }
        for (const unsigned page : check.differing) {
            if (!ReadPage(read, page)) {
                return false;
            }
        }
    }
    ShowBox(read.ui, messages::kFlashReadError,
            "the pages read still differ from the bootloader's checksum after " +
                std::to_string(kReadRounds) + " rounds of reading them again; nothing was saved");
    return false;
}

// The span asked for (the whole application section by default), read and confirmed at the
// fastest rate both sides take; false after a box, or on a stop.
bool ReadSection(const FlashReadRequest& request, const BootloaderIdentity& identity,
                 OperationSession& session, OperationUi& ui, FlashReadOutcome& outcome,
                 FlashContents& contents) {
    const unsigned sectionPages = ApplicationPages(identity);
    contents.pageSize = identity.pageSize;
    contents.pages = request.pages.value_or(PageSpan{0, sectionPages});
    outcome.pages = contents.pages;
    outcome.pageSize = contents.pageSize;
    if (contents.pages.count == 0 || contents.pages.first >= sectionPages ||
        contents.pages.count > sectionPages - contents.pages.first) {
        ShowBox(ui, messages::kFlashReadError,
                FlashPagesText(contents.pages) + " lie past the application section: the " +
                    IdentifiedDeviceName(identity) + "'s holds " +
                    FlashPagesText(PageSpan{0, sectionPages}) + " (" +
                    std::to_string(identity.applicationSize) + " bytes)");
        return false;
    }
    if (!SwitchReadbackRate(identity, request.frameBaud, session, ui, outcome.frameRate)) {
        return false;
    }
    PageRead read{contents, session.Link(), session.Port(), ui, outcome};
    return ReadEveryPage(read) && ConfirmPages(read);
}

// Confirmed pages stored, with the application running again.
void Save(const FlashReadRequest& request, const FlashContents& contents, OperationUi& ui,
          FlashReadOutcome& outcome) {
    if (const std::string error = request.save ? request.save(contents) : ""; !error.empty()) {
        ShowBox(ui, messages::kOutputFileError, error);
        return;
    }
    outcome.done = true;
    ShowBox(ui, messages::kFlashReadOk,
            std::to_string(contents.bytes.size()) + " bytes (" + FlashPagesText(contents.pages) +
                ") in " + request.savedAs);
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
    const bool confirmed = OfferedOrRefused(*identity, tag::kCanReadPage | tag::kCanChecksum,
                                            "page read", "read", request.link, ui) &&
                           ReadSection(request, *identity, session, ui, outcome, contents);
    if (outcome.frameRate.lost) {
        return outcome;  // nothing answers there: a jump would only wait
    }
    EndReadback(session, ui, outcome);
    if (confirmed) {
        Save(request, contents, ui, outcome);
    }
    return outcome;
}
