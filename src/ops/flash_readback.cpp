// SPDX-License-Identifier: MIT
#include "ops/flash_readback.h"

#include <cstdio>

#include "image/flash_page.h"
#include "ops/labels.h"
#include "ops/messages.h"
#include "ops/page_compare.h"

namespace {

// Rounds of reading again the pages whose checksum differs from what came: a noisy line
// rarely needs a second.
constexpr int kReadRounds = 3;
constexpr char kInterruptedInBootloader[] =
    "interrupted: the target stays in its bootloader; check it again or reset it";

// A code without a table entry still gets a name for the messages: 0x1F reads "device 0x1F".
std::string DeviceName(const BootloaderIdentity& identity) {
    if (identity.device != nullptr) {
        return identity.device->name;
    }
    char code[24];
    std::snprintf(code, sizeof code, "device 0x%02X", identity.deviceCode);
    return code;
}

// "page 3 (0x00C0), pages 7-9 (0x01C0-0x027F)": runs of pages joined.
std::string PageListText(const std::vector<unsigned>& pages, unsigned pageSize) {
    std::string text;
    // The loop has no step of its own: `i` jumps to `end`, one past the run just written. Pages
    // must be in ascending order for neighbours to join. In {3, 7, 8, 9} the second run starts at
    // i = 1 and stops at end = 4, so its last page is pages[3] = 9 and its count 9 - 7 + 1 = 3.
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
            // The second address is the last byte of the run, not the first one after it: with
            // 64-byte pages a run ending at page 9 gives (9 + 1) * 64 - 1 = 639, 0x027F.
            std::snprintf(addresses, sizeof addresses, " (0x%04X-0x%04X)", pages[i] * pageSize,
                          (pages[end - 1] + 1) * pageSize - 1);
            run = FlashPagesText(PageSpan{pages[i], pages[end - 1] - pages[i] + 1}) + addresses;
        }
        text += (text.empty() ? "" : ", ") + run;
        i = end;
    }
    return text;
}

// Starts the application again (no page was written, so our bootloader takes the 'J') and
// closes the port; an interruption or a jump that was not acknowledged says so.
void End(OperationSession& session, OperationUi& ui, ReadbackOutcome& outcome) {
    // The stop is tested first, so an interrupted run sends no jump, as its message says.
    // Otherwise the jump goes out only to a target that was woken and whose last recorded frame
    // was not left unsent. The port is closed in each case.
    if (ui.StopRequested()) {
        outcome.interrupted = true;
        ShowBox(ui, messages::kInterrupted, kInterruptedInBootloader);
    } else if (outcome.woken && !outcome.frameUnsent) {
        session.StartApplication();
    }
    session.Close();
}

// Up to the identify, as every operation begins; the identity once the bootloader answered.
// Otherwise the box said why, the target was asked to start its application again, and the
// port is closed.
std::optional<BootloaderIdentity> Begin(OperationSession& session, OperationUi& ui,
                                        ReadbackOutcome& outcome) {
    ui.ClearIdentity();
    // Nothing has been woken yet, so a failed open returns without End and its jump.
    if (!session.Open()) {
        return std::nullopt;
    }
    const std::optional<BootloaderIdentity> identity = session.Identify();
    if (!identity) {
        // On a stop this box is left out, because End shows the interrupted one instead.
        if (!ui.StopRequested()) {
            ShowBox(ui, messages::kNoBootloader, session.NoAnswerDetail());
        }
        // `identity` is empty here, so the return at the bottom hands the caller nullopt.
        End(session, ui, outcome);
    } else if (const std::string mismatch = TagMismatchText(*identity); !mismatch.empty()) {
        // An identity that contradicts itself is not handed on: the callers divide by its page
        // size and take the section's limits from it.
        ShowBox(ui, messages::kTagInconsistent, mismatch);
        End(session, ui, outcome);
        return std::nullopt;
    }
    return identity;
}

// Any other bootloader takes none of these commands: refused before one goes out.
bool Offers(const BootloaderIdentity& identity, uint8_t capabilities, const char* what,
            const char* command, const LinkInputs& inputs, OperationUi& ui) {
    // The test is the public two-argument overload; this one adds the box, so a caller that gets
    // false has nothing more to say.
    if (Offers(identity, capabilities)) {
        return true;
    }
    ShowBox(ui, messages::kNotOffered, NotOfferedText(identity, inputs.portName, what, command));
    return false;
}

// The fastest rate both sides take, up to `cap`; false after a box (the target started
// again when it can still be reached).
bool SwitchRate(const BootloaderIdentity& identity, uint32_t cap, OperationSession& session,
                OperationUi& ui, FrameRate& rate) {
    // This refusal comes before any switch is tried and leaves `rate` as the caller passed it. The
    // callers look at rate.lost afterwards to decide whether End can still reach the target.
    if (const std::string unreachable = UnreachableRateText(identity, cap); !unreachable.empty()) {
        ShowBox(ui, messages::kFrameRateUnreachable, unreachable);
        return false;
    }
    return session.SwitchFrameRate(identity, cap, rate, "");
}

// The division rounds down, so only whole pages count: 7680 bytes in pages of 64 give 120,
// numbered 0 to 119.
unsigned ApplicationPages(const BootloaderIdentity& identity) {
    return identity.applicationSize / identity.pageSize;
}

// Reads every page of the span, then has the bootloader's checksum confirm them, reading
// again those that differ. False after a box, or on a stop.
bool ReadPages(FlashContents& contents, CBootloaderLink& link, CSerialPort& port, OperationUi& ui,
               FlashReadOutcome& outcome) {
    const unsigned pageSize = contents.pageSize;
    const PageSpan span = contents.pages;
    // The buffer gets its full size up front because each page is written through a raw pointer at
    // its own offset. It must not be resized while pages are being read.
    contents.bytes.assign(size_t{span.count} * pageSize, 0);
    // The first pass and the repeats share this step. The offset counts from the start of the
    // span, not of the flash: in a span from page 4 with 64-byte pages, page 6 goes to byte 128.
    // Reading a page again therefore overwrites its earlier bytes in place.
    const auto readPage = [&](unsigned page) {
        if (ui.StopRequested()) {
            return false;
        }
        const LinkResult read =
            link.ReadPageAt(static_cast<uint16_t>(page),
                            contents.bytes.data() + size_t{page - span.first} * pageSize);
        // Assigned rather than accumulated, and before the result is tested: the latest exchange
        // decides whether End may still send the jump.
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
    // ReadFlash has checked the span against the section, so first + count cannot wrap and the
    // page number stays inside the section.
    for (unsigned page = span.first; page < span.first + span.count; ++page) {
        ui.ShowPagesRead(outcome.pagesRead, span.count);
        if (!readPage(page)) {
            return false;
        }
        // Only the first pass counts. Pages read again below leave the figure alone, so it never
        // passes span.count.
        ++outcome.pagesRead;
    }
    ui.ShowPagesRead(outcome.pagesRead, span.count);
    // Success is returned only straight after a comparison that found no difference, so no page
    // read again is accepted without a checksum.
    for (int round = 0; round < kReadRounds; ++round) {
        const PageComparison check = ComparePages(contents.bytes, span.first, span.count, link, ui);
        outcome.frameUnsent = check.unsent;
        // Tested before `answered`, so a stop gets the interrupted box from End and not the one
        // about missing checksums.
        if (check.interrupted) {
            return false;
        }
        // A missing answer ends the read at once: without a comparison there is no list of pages
        // to read again.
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

// Each bit asked for must be set, not just one of them: asking for 0x05 where 0x04 is offered
// leaves 0x04, which is not 0x05. Without a tag nothing is offered, whatever the capabilities
// field holds.
bool Offers(const BootloaderIdentity& identity, uint8_t capabilities) {
    return identity.Tagged() && (identity.capabilities & capabilities) == capabilities;
}

// The ending depends on what answered: a tagged bootloader of a recent enough version lacks only
// this feature, while any other has to be replaced by ours.
std::string NotOfferedText(const BootloaderIdentity& identity, const std::string& port,
                           const std::string& what, const std::string& command) {
    return port + ": the bootloader there (version " + VersionNumberText(identity.version) +
           ") does not offer " + what + ": " + command +
           (identity.Tagged() && identity.version >= tag::kFirstOwnChecksumVersion
                ? " needs a build of our bootloader that has it"
                : " needs our bootloader 2.01 or later");
}

// The count becomes an inclusive last page: first 7 and count 3 read "pages 7-9".
std::string FlashPagesText(PageSpan span) {
    return span.count == 1 ? "page " + std::to_string(span.first)
                           : "pages " + std::to_string(span.first) + "-" +
                                 std::to_string(span.first + span.count - 1);
}

// The address is in bytes, page times page size: page 10 of 128 bytes is 1280, shown as 0x0500.
std::string FlashPageName(unsigned page, unsigned pageSize) {
    char text[40];
    std::snprintf(text, sizeof text, "page %u (0x%04X)", page, page * pageSize);
    return text;
}

// The steps run in a fixed order: identify, check the offer and the span, switch the rate, read
// and confirm, release the target, and only then store. A refusal along the way leaves `confirmed`
// false and still passes through End, except when the rate switch lost the link.
FlashReadOutcome ReadFlash(const FlashReadRequest& request, CSerialPort& port,
                           CBootloaderLink& link, OperationUi& ui) {
    FlashReadOutcome outcome;
    OperationSession session(request.link, port, link, ui, outcome);
    const std::optional<BootloaderIdentity> identity = Begin(session, ui, outcome);
    if (!identity) {
        return outcome;
    }
    FlashContents contents;
    bool confirmed = false;
    if (Offers(*identity, tag::kCanReadPage | tag::kCanChecksum, "page read", "read", request.link,
               ui)) {
        const unsigned sectionPages = ApplicationPages(*identity);
        contents.pageSize = identity->pageSize;
        contents.pages = request.pages.value_or(PageSpan{0, sectionPages});
        outcome.pages = contents.pages;
        outcome.pageSize = contents.pageSize;
        // The order of the tests keeps the unsigned arithmetic from wrapping: the subtraction is
        // reached only once first is below sectionPages, and a sum of first and count could
        // overflow for a huge count. With 120 pages, first 118 and count 3 are refused, since 3 >
        // 120 - 118.
        if (contents.pages.count == 0 || contents.pages.first >= sectionPages ||
            contents.pages.count > sectionPages - contents.pages.first) {
            ShowBox(ui, messages::kFlashReadError,
                    FlashPagesText(contents.pages) + " lie past the application section: the " +
                        DeviceName(*identity) + "'s holds " +
                        FlashPagesText(PageSpan{0, sectionPages}) + " (" +
                        std::to_string(identity->applicationSize) + " bytes)");
        } else if (SwitchRate(*identity, request.frameBaud, session, ui, outcome.frameRate)) {
            confirmed = ReadPages(contents, link, port, ui, outcome);
        }
    }
    if (outcome.frameRate.lost) {
        return outcome;  // nothing answers there: a jump would only wait
    }
    // The target is released before the file is touched, so it does not wait in its bootloader
    // while the pages are stored.
    End(session, ui, outcome);
    if (!confirmed) {
        return outcome;
    }
    // An empty std::function throws when called, hence the test. A request without `save` counts
    // as stored.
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

// Only checksums cross the line here, no page contents. The comparison is kept in `outcome`, and
// its verdict is shown after End has released the target.
FlashVerifyOutcome VerifyFlash(const FlashVerifyRequest& request, CSerialPort& port,
                               CBootloaderLink& link, OperationUi& ui) {
    FlashVerifyOutcome outcome;
    OperationSession session(request.link, port, link, ui, outcome);
    const std::optional<BootloaderIdentity> identity = Begin(session, ui, outcome);
    if (!identity) {
        return outcome;
    }
    if (Offers(*identity, tag::kCanChecksum, "checksums", "verify", request.link, ui)) {
        const unsigned pageSize = identity->pageSize;
        // The image can be built only now, because its bytes depend on the page size the
        // bootloader reported.
        const std::vector<uint8_t> bytes = request.image(pageSize);
        outcome.pageCount = static_cast<unsigned>(PagesFor(bytes.size(), pageSize));
        // An image that fills the section exactly is accepted.
        if (bytes.size() > identity->applicationSize) {
            ShowBox(ui, messages::kImageTooLarge,
                    request.path + " is " + std::to_string(bytes.size()) + " bytes; the " +
                        DeviceName(*identity) + "'s application section holds " +
                        std::to_string(identity->applicationSize) + " bytes");
        } else if (FrameRate rate; !SwitchRate(*identity, request.frameBaud, session, ui, rate)) {
            // A refusal that did not lose the link goes on to End, so the application is started
            // again. `rate` is declared in the condition and stays in scope for the else branch,
            // where the advice uses it.
            if (rate.lost) {
                return outcome;  // nothing answers there: a jump would only wait
            }
        } else {
            const PageComparison comparison = ComparePages(bytes, 0, outcome.pageCount, link, ui);
            outcome.compared = comparison.answered;
            outcome.differing = comparison.differing;
            outcome.frameUnsent = comparison.unsent;
            // An interrupted comparison gets its box from End, so this one is only for checksums
            // that failed to arrive.
            if (!comparison.answered && !comparison.interrupted) {
                ShowBox(ui, messages::kFlashNotCompared,
                        "the bootloader's checksum did not come through, so the flash was not "
                        "compared with " +
                            request.path + LastCause(port) + LowerRateAdvice(rate));
            }
        }
    }
    End(session, ui, outcome);
    // False after a refusal, an image too large, a failed switch or a comparison without an
    // answer. Those have had their say already, so no verdict follows.
    if (!outcome.compared) {
        return outcome;
    }
    const std::string pages = FlashPagesText(PageSpan{0, outcome.pageCount});
    // `done` means that the flash matches: a comparison that worked but found differences leaves
    // it false, with the pages in `differing`.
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

// One short command needs no faster rate, so this operation stays at the rate of the identify and
// goes straight from the offer check to the write.
SetAddressOutcome SetBoardAddress(const LinkInputs& inputs, uint8_t address, CSerialPort& port,
                                  CBootloaderLink& link, OperationUi& ui) {
    SetAddressOutcome outcome;
    OperationSession session(inputs, port, link, ui, outcome);
    const std::optional<BootloaderIdentity> identity = Begin(session, ui, outcome);
    if (!identity) {
        return outcome;
    }
    bool stored = false;
    if (Offers(*identity, tag::kCanSetAddress, "the board address", "set-address", inputs, ui)) {
        const LinkResult result = link.SetBoardAddress(address);
        session.Sent(result);
        stored = result.ok;
        // A failure is told before End, while a stop is left to End's own box.
        if (!stored && !ui.StopRequested()) {
            ShowBox(ui, messages::kAddressError,
                    "the bootloader did not confirm address " + std::to_string(address) +
                        " read back from its EEPROM after " + std::to_string(kAddressTries) +
                        " tries" + LastCause(port));
        }
    }
    // This has to come before the closing box, whose wording depends on whether the jump was
    // acknowledged.
    End(session, ui, outcome);
    if (!stored) {
        return outcome;
    }
    // The address is confirmed at this point, so the operation counts as done even if the
    // application did not start again.
    outcome.done = true;
    // Address 0 stands for no address at all, so no -a option is suggested for it; 5 gives
    // "address 5 (-a 5)".
    const std::string answers = address == 0 ? "the plain wake-up (address 0)"
                                             : "address " + std::to_string(address) + " (-a " +
                                                   std::to_string(address) + ")";
    ShowBox(ui, messages::kAddressSet,
            outcome.jumpAcknowledged
                ? "the application started again and answers " + answers + " from now on"
                : "the application answers " + answers + " once it starts again");
    return outcome;
}
