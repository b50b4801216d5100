// SPDX-License-Identifier: MIT
#include "ops/firmware_upload.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>

#include "image/whole_file.h"
#include "link/device_table.h"
#include "ops/changed_pages.h"
#include "ops/device_check.h"
#include "ops/flash_readback.h"
#include "ops/messages.h"
#include "ops/page_compare.h"
#include "ops/upload_image.h"

namespace {

// Room for any page size the link can announce, not only the 64 and 128 of today's devices.
constexpr size_t kPageBufferSize = 256;
// Erased flash: what the tail of a short last page carries, so no stale bytes reach the target.
constexpr uint8_t kErasedByte = 0xFF;
constexpr unsigned kFullPercent = 100;
// Our bootloader keeps page 0 erased until a 'J' commits it, so the target waits there, also
// after a reset, until a whole upload lands.
constexpr char kStaysInBootloader[] = "the target stays in its bootloader; upload again";

enum class PageLoopResult { Sent, WriteFailed, Interrupted };
enum class VerifyResult { Verified, Mismatch, Unanswered, WriteFailed, Interrupted };
// Rounds of checking the whole image, writing again the pages that differ: a noisy line
// rarely needs a second.
constexpr int kVerifyRounds = 3;

unsigned Percent(uint64_t position, uint64_t length) {
    return static_cast<unsigned>(
        std::min<uint64_t>(position * kFullPercent / length, kFullPercent));
}

void ShowStage(UploadUi& ui, UploadStage stage) {
    ui.ShowProgress({.stage = stage});
}

// "of pages 0-15": the image's pages, as a page named from 0 stands among them.
std::string OfImagePages(unsigned pageCount) {
    return " of " + FlashPagesText(PageSpan{0, pageCount});
}

std::string UncertainPagesText(const UploadOutcome& outcome, unsigned pageSize) {
    std::string pages;
    for (const unsigned index : outcome.uncertainPages) {
        pages += (pages.empty() ? "" : ", ") + FlashPageName(index, pageSize);
    }
    return pages + OfImagePages(outcome.pageCount) +
           (outcome.uncertainPages.size() == 1 ? " was" : " were") +
           " acknowledged only after a repeat request and may not have been written, so the "
           "application was not started: " +
           kStaysInBootloader;
}

// Which page failed and how, and what that leaves on the target; the port's cause under it.
std::string WriteFailedText(const UploadOutcome& outcome, unsigned pageSize,
                            const CSerialPort& port) {
    const char* fate = outcome.pageRefused ? " was refused by the bootloader"
                                           : " was not acknowledged by the bootloader";
    const std::string cause = port.LastError();
    return FlashPageName(outcome.pagesSent, pageSize) + OfImagePages(outcome.pageCount) + fate +
           ": " + kStaysInBootloader + (cause.empty() ? "" : "\n" + cause) +
           LowerRateAdvice(outcome.frameRate);
}

std::string InterruptedText(const UploadOutcome& outcome) {
    if (outcome.pagesSent == 0) {
        return std::string("interrupted before the first page: ") + kStaysInBootloader;
    }
    return "interrupted after " + std::to_string(outcome.pagesSent) + " of " +
           std::to_string(outcome.pageCount) + " pages: " + kStaysInBootloader;
}

std::string TooLargeText(const std::string& path, size_t imageBytes, const DeviceInfo& device) {
    return path + " is " + std::to_string(imageBytes) + " bytes; the " + device.name + " has " +
           std::to_string(device.flashSize) + " bytes of flash";
}

// Our bootloader says where its own section starts: an image past that would write over it,
// so it is refused before the old application is touched.
std::string PastApplicationText(const std::string& path, size_t imageBytes,
                                const BootloaderIdentity& identity) {
    char code[24];
    std::snprintf(code, sizeof code, "device 0x%02X", identity.deviceCode);
    const std::string device = identity.device != nullptr ? identity.device->name : code;
    return path + " is " + std::to_string(imageBytes) + " bytes; the " + device +
           "'s application section holds " + std::to_string(identity.applicationSize) +
           " bytes (where the bootloader starts)";
}

// One page at a time from memory; after each page the bar, the label and a show point, and
// one more pass after the last page, as when the end of a file is read.
// A page of the image as it goes out: its tail past the image erased.
void ImagePage(const std::vector<uint8_t>& image, unsigned index, unsigned pageSize,
               std::array<uint8_t, kPageBufferSize>& page) {
    page.fill(kErasedByte);
    const size_t at = size_t{index} * pageSize;
    const size_t count = std::min<size_t>(pageSize, image.size() - at);
    std::copy_n(image.begin() + static_cast<long>(at), count, page.begin());
}

PageLoopResult SendPages(const std::vector<uint8_t>& image, bool byNumber, bool eraseAhead,
                         CBootloaderLink& link, UploadUi& ui, UploadOutcome& outcome) {
    const unsigned pageSize = link.PageSize();
    UploadProgress progress{
        .stage = UploadStage::Ready, .imageLength = image.size(), .pageCount = outcome.pageCount};
    ui.ShowProgress(progress);
    progress.stage = UploadStage::Sending;

    std::array<uint8_t, kPageBufferSize> page;
    for (;;) {
        const size_t count = std::min<size_t>(pageSize, image.size() - progress.bytesSent);
        if (count > 0) {
            if (ui.StopRequested()) {
                return PageLoopResult::Interrupted;
            }
            page.fill(kErasedByte);
            std::copy_n(image.begin() + static_cast<long>(progress.bytesSent), count, page.begin());
            // The next page goes out next, so its erase can run while it does; never after
            // the last page, which would leave the page behind the image erased.
            const bool eraseNext = eraseAhead && progress.pagesSent + 1 < outcome.pageCount;
            const PageResult written =
                byNumber ? PageResult{link.WritePageAt(static_cast<uint16_t>(progress.pagesSent),
                                                       page.data(), eraseNext)}
                         : link.WritePage(page.data());
            if (!written) {
                outcome.pageRefused = written.refused;
                return ui.StopRequested() ? PageLoopResult::Interrupted
                                          : PageLoopResult::WriteFailed;
            }
            if (written.uncertain) {
                outcome.uncertainPages.push_back(progress.pagesSent);
            }
            outcome.pagesSent = ++progress.pagesSent;
        }
        progress.bytesSent += count;
        progress.percent = Percent(progress.bytesSent, progress.imageLength);
        ui.ShowProgress(progress);
        if (count == 0) {
            return PageLoopResult::Sent;
        }
    }
}

// Pages by number with the next one always on its way while the bootloader programs the one
// before, for a bootloader that reads the line meanwhile: behind an adapter that holds each
// reply, the wait for a reply then overlaps the next frame. Never more than two in flight.
// A page whose `w` did not come (a NAK, a reply lost or damaged, another number) is sent again
// by number once the one behind it has answered too, one at a time as WritePageAt does; the
// checksum that follows decides in any case.
PageLoopResult SendPagesInFlight(const std::vector<uint8_t>& image, bool eraseAhead,
                                 CBootloaderLink& link, UploadUi& ui, UploadOutcome& outcome) {
    constexpr size_t kInFlight = 2;
    const unsigned pageSize = link.PageSize();
    const unsigned count = outcome.pageCount;
    UploadProgress progress{
        .stage = UploadStage::Ready, .imageLength = image.size(), .pageCount = count};
    ui.ShowProgress(progress);
    progress.stage = UploadStage::Sending;
    const auto written = [&] {
        outcome.pagesSent = ++progress.pagesSent;
        progress.bytesSent =
            std::min<uint64_t>(uint64_t{progress.pagesSent} * pageSize, progress.imageLength);
        progress.percent = Percent(progress.bytesSent, progress.imageLength);
        ui.ShowProgress(progress);
    };
    const auto failed = [&](unsigned index) {
        outcome.pagesSent = index;  // names the page that failed
        return ui.StopRequested() ? PageLoopResult::Interrupted : PageLoopResult::WriteFailed;
    };

    std::array<uint8_t, kPageBufferSize> page;
    std::deque<unsigned> inFlight;
    std::vector<unsigned> missed;
    unsigned next = 0;
    while (next < count || !inFlight.empty()) {
        if (ui.StopRequested()) {
            return PageLoopResult::Interrupted;
        }
        while (inFlight.size() < kInFlight && next < count && missed.empty()) {
            ImagePage(image, next, pageSize, page);
            if (inFlight.empty()) {
                link.FlushInput();
            }
            if (!link.SendPageAt(static_cast<uint16_t>(next), page.data(),
                                 eraseAhead && next + 1 < count)) {
                return failed(next);
            }
            inFlight.push_back(next++);
        }
        const PageWritten answer = link.ReceivePageWritten();
        const std::optional<uint16_t>& reply = answer.number;
        if (reply && *reply == inFlight.front()) {
            inFlight.pop_front();
            written();
        } else if (reply && inFlight.size() == kInFlight && *reply == inFlight.back()) {
            // The first one's reply never came: the second answered in its place.
            missed.push_back(inFlight.front());
            inFlight.clear();
            written();
        } else {
            missed.push_back(inFlight.front());
            inFlight.pop_front();
        }
        if (inFlight.empty() && !missed.empty()) {
            link.LineAstray(answer.heard);
            for (const unsigned index : missed) {
                ImagePage(image, index, pageSize, page);
                if (const LinkResult again =
                        link.WritePageAt(static_cast<uint16_t>(index), page.data());
                    !again) {
                    outcome.pageRefused = again.refused;
                    return failed(index);
                }
                written();
            }
            missed.clear();
        }
    }
    progress.bytesSent = progress.imageLength;
    progress.percent = kFullPercent;
    ui.ShowProgress(progress);
    return PageLoopResult::Sent;
}

// The image's checksums against the bootloader's (ComparePages); the pages that differ written
// again by number, and compared again. The last exchange of a verified image is a checksum:
// the clean end its 'J' needs.
VerifyResult VerifyPages(const std::vector<uint8_t>& image, unsigned pageSize, unsigned pageCount,
                         CBootloaderLink& link, UploadUi& ui, UploadOutcome& outcome) {
    std::array<uint8_t, kPageBufferSize> page;
    bool answered = false;
    for (int round = 0; round < kVerifyRounds; ++round) {
        const PageComparison comparison = ComparePages(image, 0, pageCount, link, ui);
        if (comparison.interrupted) {
            return VerifyResult::Interrupted;
        }
        if (comparison.answered && comparison.differing.empty()) {
            return VerifyResult::Verified;
        }
        answered |= comparison.answered;
        for (const unsigned index :
             comparison.answered ? comparison.differing : std::vector<unsigned>{}) {
            ImagePage(image, index, pageSize, page);
            ++outcome.pagesWrittenAgain;
            if (!link.WritePageAt(static_cast<uint16_t>(index), page.data())) {
                return ui.StopRequested() ? VerifyResult::Interrupted : VerifyResult::WriteFailed;
            }
        }
    }
    return answered ? VerifyResult::Mismatch : VerifyResult::Unanswered;
}

std::string LastCause(const CSerialPort& port) {
    const std::string cause = port.LastError();
    return cause.empty() ? "" : "\n" + cause;
}

// After the target has answered, a refusal starts its application again rather than leaving
// it waiting in the bootloader.
void RefuseAfterIdentify(const MessageText& message, const std::string& detail,
                         OperationSession& session, UploadUi& ui) {
    ShowBox(ui, message, detail);
    session.StartApplication();
}

void Interrupted(UploadOutcome& outcome, OperationUi& ui) {
    outcome.result = UploadResult::Interrupted;
    ShowBox(ui, messages::kInterrupted, InterruptedText(outcome));
}

// After a verified image the flash is known to be right: a jump whose reply was lost has most
// likely started it, and only a refusal says for certain that it did not.
std::string JumpFailedText(const UploadOutcome& outcome, const CSerialPort& port) {
    if (!outcome.verified) {
        return port.LastError();
    }
    const std::string verified = "the image was verified (the bootloader's checksum of the " +
                                 std::to_string(outcome.pageCount) + " pages matches it), ";
    if (outcome.jumpRefused) {
        return verified + "but the bootloader refused the jump (NAK): " + kStaysInBootloader;
    }
    return verified +
           "but the reply to the jump was lost: the application has probably started; check "
           "the target to be sure" +
           LastCause(port);
}

// Every page went out. Only an image that landed for certain is started: a page that may be
// missing would run a shifted or half image. The progress ends before the port closes.
void Finish(UploadOutcome& outcome, unsigned pageSize, OperationSession& session, UploadUi& ui) {
    if (!outcome.uncertainPages.empty()) {
        ShowBox(ui, messages::kUploadUncertain, UncertainPagesText(outcome, pageSize));
        outcome.result = UploadResult::Uncertain;
    } else {
        outcome.jumpRefused = session.Jump().refused;
        outcome.result = outcome.jumpAcknowledged ? UploadResult::Ok : UploadResult::Failed;
        if (outcome.jumpAcknowledged) {
            ShowBox(ui, messages::kUploadOk, ui.UploadOkDetail(outcome));
        } else {
            ShowBox(ui, messages::kJumpNotAcknowledged, JumpFailedText(outcome, session.Port()));
        }
    }
    session.EndProgress();
}

}  // namespace

bool LoadUploadImage(const std::string& path, bool convertHex, UploadImage& image,
                     OperationUi& ui) {
    std::string reason;
    if (!image.Load(path, convertHex, reason)) {
        ShowBox(ui, messages::kFileOpenError, reason);
        return false;
    }
    return true;
}

UploadOutcome UploadFirmware(const UploadRequest& request, CSerialPort& port, CBootloaderLink& link,
                             UploadUi& ui) {
    ShowStage(ui, UploadStage::Starting);
    UploadImage image;
    if (!LoadUploadImage(request.path, request.convertHex, image, ui)) {
        return {};
    }
    return UploadFirmware(image, request, port, link, ui);
}

UploadOutcome UploadFirmware(const UploadImage& image, const UploadRequest& request,
                             CSerialPort& port, CBootloaderLink& link, UploadUi& ui) {
    UploadOutcome outcome;
    OperationSession session(request.link, port, link, ui, outcome);
    if (!session.Open()) {
        return outcome;
    }
    const std::optional<BootloaderIdentity> identity = session.Identify();
    if (!identity) {
        if (ui.StopRequested()) {
            Interrupted(outcome, ui);
        } else {
            ShowBox(ui, messages::kNoBootloader, session.NoAnswerDetail());
        }
        return outcome;
    }

    if (const std::string mismatch = TagMismatchText(*identity); !mismatch.empty()) {
        RefuseAfterIdentify(messages::kTagInconsistent, mismatch, session, ui);
        return outcome;
    }
    const unsigned pageSize = identity->pageSize;
    const std::vector<uint8_t> bytes = image.Bytes(pageSize);
    std::string reason;
    if (!request.imagePath.empty() && image.FromHex() &&
        !ReplaceFile(request.imagePath, bytes.data(), bytes.size(), reason)) {
        RefuseAfterIdentify(messages::kFileOpenError,
                            request.imagePath + ": cannot write the page image: " + reason, session,
                            ui);
        return outcome;
    }
    if (const std::string mismatch = DeviceMismatch(request.path, image.Elf().device,
                                                    request.expectDevice, identity->deviceCode);
        !mismatch.empty()) {
        RefuseAfterIdentify(messages::kWrongDevice, mismatch, session, ui);
        return outcome;
    }
    if (const DeviceInfo* device = identity->device;
        device != nullptr && bytes.size() > device->flashSize) {
        RefuseAfterIdentify(messages::kImageTooLarge,
                            TooLargeText(request.path, bytes.size(), *device), session, ui);
        return outcome;
    }

    if (identity->Tagged() && bytes.size() > identity->applicationSize) {
        RefuseAfterIdentify(messages::kImageTooLarge,
                            PastApplicationText(request.path, bytes.size(), *identity), session,
                            ui);
        return outcome;
    }

    if (const std::string unreachable = UnreachableRateText(*identity, request.frameBaud);
        !unreachable.empty()) {
        RefuseAfterIdentify(messages::kFrameRateUnreachable, unreachable, session, ui);
        return outcome;
    }
    if (request.changedOnly && !Offers(*identity, tag::kCanWritePageAt | tag::kCanChecksum)) {
        RefuseAfterIdentify(
            messages::kNotOffered,
            NotOfferedText(*identity, request.link.portName, "pages by number and checksums",
                           "upload --changed-only"),
            session, ui);
        return outcome;
    }

    outcome.frameRate = SwitchToFastestRate(port, link, *identity, request.frameBaud,
                                            [&outcome, &ui](const FrameRate& now) {
                                                outcome.frameRate = now;
                                                ui.ShowFrameRate(now);
                                            });
    ui.ShowFrameRate(outcome.frameRate);
    if (outcome.frameRate.lost) {
        ShowBox(ui, messages::kNoBootloader,
                "the bootloader did not answer at 9600 baud after a rate switch that did not "
                "hold (" +
                    outcome.frameRate.fallback +
                    "): the target may still be in its bootloader; upload again" + LastCause(port));
        return outcome;
    }
    outcome.pageCount = static_cast<unsigned>((bytes.size() + pageSize - 1) / pageSize);
    // Pages by number and the checksum go together: a page by number is certain of its
    // place, and the checksum is what makes the whole image certain before its 'J'.
    const bool byNumber = identity->Can(tag::kCanWritePageAt) && identity->Can(tag::kCanChecksum);
    const bool eraseAhead = byNumber && identity->Can(tag::kCanEraseAhead);
    session.EndProgressWith([&ui] { ShowStage(ui, UploadStage::Over); });
    PageLoopResult sent = PageLoopResult::Sent;
    if (request.changedOnly) {
        const ChangedPagesResult changed = SendChangedPages(bytes, eraseAhead, link, ui, outcome);
        if (changed == ChangedPagesResult::Failed) {
            return outcome;
        }
        sent = changed == ChangedPagesResult::Sent ? PageLoopResult::Sent
                                                   : PageLoopResult::Interrupted;
    } else {
        // A line that hears itself is half duplex: a second page sent while the first one's
        // reply comes would collide with it on the bus.
        sent = byNumber && identity->Can(tag::kCanOverlapFrames) && !request.onePageInFlight &&
                       !port.HearsItsOwnBytes()
                   ? SendPagesInFlight(bytes, eraseAhead, link, ui, outcome)
                   : SendPages(bytes, byNumber, eraseAhead, link, ui, outcome);
    }
    if (sent == PageLoopResult::Sent && !ui.StopRequested() && !byNumber) {
        Finish(outcome, pageSize, session, ui);
        return outcome;
    }
    if (sent == PageLoopResult::Sent && !ui.StopRequested()) {
        switch (VerifyPages(bytes, pageSize, outcome.pageCount, link, ui, outcome)) {
            case VerifyResult::Verified:
                outcome.verified = true;
                Finish(outcome, pageSize, session, ui);
                return outcome;
            case VerifyResult::Mismatch:
                ShowBox(ui, messages::kFlashWriteError,
                        "the flash still differs from the image after " +
                            std::to_string(kVerifyRounds) +
                            " rounds of checksums and pages written again: " + kStaysInBootloader);
                break;
            case VerifyResult::Unanswered:
                ShowBox(ui, messages::kUploadUncertain,
                        "the bootloader's checksum of the " + std::to_string(outcome.pageCount) +
                            " pages written did not come through, so the application was not "
                            "started: " +
                            kStaysInBootloader + LastCause(port) +
                            LowerRateAdvice(outcome.frameRate));
                outcome.result = UploadResult::Uncertain;
                break;
            case VerifyResult::WriteFailed:
                ShowBox(ui, messages::kFlashWriteError,
                        "a page that differed from the image could not be written again: " +
                            std::string(kStaysInBootloader) + LastCause(port) +
                            LowerRateAdvice(outcome.frameRate));
                break;
            case VerifyResult::Interrupted:
                Interrupted(outcome, ui);
                break;
        }
        return outcome;
    }
    if (sent == PageLoopResult::WriteFailed) {
        ShowBox(ui, messages::kFlashWriteError, WriteFailedText(outcome, pageSize, port));
    } else {
        Interrupted(outcome, ui);
    }
    return outcome;
}
