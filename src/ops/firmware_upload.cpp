// SPDX-License-Identifier: MIT
#include "ops/firmware_upload.h"

#include <memory>

#include "image/flash_page.h"
#include "ops/changed_pages.h"
#include "ops/messages.h"
#include "ops/offered_commands.h"
#include "ops/page_compare.h"
#include "ops/page_writer.h"
#include "ops/pages_in_flight.h"
#include "ops/upload_image.h"
#include "ops/upload_refusals.h"
#include "ops/upload_texts.h"

namespace {

enum class VerifyResult { Verified, Mismatch, Unanswered, WriteFailed, Interrupted };
// Rounds of checking the whole image, writing again the pages that differ: a noisy line
// rarely needs a second.
constexpr int kVerifyRounds = 3;

void ShowStage(UploadUi& ui, UploadStage stage) {
    ui.ShowProgress({.stage = stage});
}

void Interrupted(UploadOutcome& outcome, OperationUi& ui) {
    outcome.result = UploadResult::Interrupted;
    ShowBox(ui, messages::kInterrupted, InterruptedText(outcome));
}

// Up to the identify; nothing after the box that said why not.
std::optional<BootloaderIdentity> OpenAndIdentify(OperationSession& session, UploadUi& ui,
                                                  UploadOutcome& outcome) {
    if (!session.Open()) {
        return std::nullopt;
    }
    std::optional<BootloaderIdentity> identity = session.Identify();
    if (identity) {
        return identity;
    }
    if (ui.StopRequested()) {
        Interrupted(outcome, ui);
    } else {
        ShowBox(ui, messages::kNoBootloader, session.NoAnswerDetail());
    }
    return std::nullopt;
}

// Pages by number and the checksum go together: a page by number is certain of its place,
// and the checksum is what makes the whole image certain before its 'J'.
bool ByNumber(const BootloaderIdentity& identity) {
    return Offers(identity, tag::kCanWritePageAt | tag::kCanChecksum);
}

std::unique_ptr<PageWriter> WriterFor(const std::vector<uint8_t>& bytes,
                                      const BootloaderIdentity& identity,
                                      const UploadRequest& request, OperationSession& session,
                                      UploadUi& ui) {
    CBootloaderLink& link = session.Link();
    const unsigned pageSize = identity.pageSize;
    if (!ByNumber(identity)) {
        return std::make_unique<InOrderWriter>(bytes, pageSize, link);
    }
    const bool eraseAhead = identity.Can(tag::kCanEraseAhead);
    if (request.changedOnly) {
        return std::make_unique<ChangedPagesWriter>(bytes, pageSize, link, eraseAhead, ui);
    }
    // A line that hears itself is half duplex: a second page sent while the first one's reply
    // comes would collide with it on the bus.
    if (identity.Can(tag::kCanOverlapFrames) && !request.onePageInFlight &&
        !session.Port().HearsItsOwnBytes()) {
        return std::make_unique<InFlightWriter>(bytes, pageSize, link, eraseAhead, ui);
    }
    return std::make_unique<ByNumberWriter>(bytes, pageSize, link, eraseAhead);
}

// The writer's plan through the page loop; the outcome counts what was written.
PagesWritten SendImage(PageWriter& writer, UploadUi& ui, UploadOutcome& outcome) {
    const std::optional<PagePlan> plan = writer.Plan();
    if (!plan) {
        PagesWritten stopped;
        stopped.result = PageLoopResult::Interrupted;
        return stopped;
    }
    PagesWritten sent = WritePages(writer, *plan, ui);
    outcome.pagesSent = sent.written;
    outcome.uncertainPages = sent.uncertainPages;
    outcome.pageRefused = sent.failedRefused;
    return sent;
}

// The image's checksums against the bootloader's (ComparePages); the pages that differ written
// again by number, and compared again. The last exchange of a verified image is a checksum:
// the clean end its 'J' needs.
VerifyResult VerifyPages(const std::vector<uint8_t>& image, unsigned pageSize,
                         CBootloaderLink& link, UploadUi& ui, UploadOutcome& outcome) {
    ByNumberWriter again(image, pageSize, link, false);
    bool answered = false;
    for (int round = 0; round < kVerifyRounds; ++round) {
        const PageComparison comparison = ComparePages(image, 0, outcome.pageCount, link, ui);
        if (comparison.interrupted) {
            return VerifyResult::Interrupted;
        }
        if (comparison.answered && comparison.differing.empty()) {
            return VerifyResult::Verified;
        }
        answered |= comparison.answered;
        for (const unsigned index :
             comparison.answered ? comparison.differing : std::vector<unsigned>{}) {
            ++outcome.pagesWrittenAgain;
            if (again.Put(index, false) != WriteStep::Done) {
                return ui.StopRequested() ? VerifyResult::Interrupted : VerifyResult::WriteFailed;
            }
        }
    }
    return answered ? VerifyResult::Mismatch : VerifyResult::Unanswered;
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

// Why a verify that did not end in a match leaves the target in its bootloader.
void SayNotVerified(VerifyResult result, OperationSession& session, UploadUi& ui,
                    UploadOutcome& outcome) {
    const std::string cause = LastCause(session.Port()) + LowerRateAdvice(outcome.frameRate);
    switch (result) {
        case VerifyResult::Verified:
            break;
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
                        kStaysInBootloader + cause);
            outcome.result = UploadResult::Uncertain;
            break;
        case VerifyResult::WriteFailed:
            ShowBox(ui, messages::kFlashWriteError,
                    "a page that differed from the image could not be written again: " +
                        std::string(kStaysInBootloader) + cause);
            break;
        case VerifyResult::Interrupted:
            Interrupted(outcome, ui);
            break;
    }
}

// Why the pages did not all go out.
void SayNotSent(const PagesWritten& sent, const UploadRequest& request, unsigned pageSize,
                OperationSession& session, UploadUi& ui, UploadOutcome& outcome) {
    if (sent.result != PageLoopResult::WriteFailed) {
        Interrupted(outcome, ui);
    } else if (request.changedOnly) {
        ShowBox(ui, messages::kFlashWriteError,
                NotTakenText(sent.failedPage, pageSize, outcome.frameRate));
    } else {
        ShowBox(ui, messages::kFlashWriteError,
                WriteFailedText(sent.failedPage, outcome, pageSize, session.Port()));
    }
}

// The pages through the writer the bootloader takes, the verify where it offers one, and the
// jump for an image that landed.
void SendVerifyAndStart(const std::vector<uint8_t>& bytes, const BootloaderIdentity& identity,
                        const UploadRequest& request, OperationSession& session, UploadUi& ui,
                        UploadOutcome& outcome) {
    const unsigned pageSize = identity.pageSize;
    const std::unique_ptr<PageWriter> writer = WriterFor(bytes, identity, request, session, ui);
    const PagesWritten sent = SendImage(*writer, ui, outcome);
    if (sent.result != PageLoopResult::Sent || ui.StopRequested()) {
        SayNotSent(sent, request, pageSize, session, ui, outcome);
        return;
    }
    const VerifyResult verified = ByNumber(identity)
                                      ? VerifyPages(bytes, pageSize, session.Link(), ui, outcome)
                                      : VerifyResult::Verified;
    outcome.verified = ByNumber(identity) && verified == VerifyResult::Verified;
    if (verified == VerifyResult::Verified) {
        Finish(outcome, pageSize, session, ui);
    } else {
        SayNotVerified(verified, session, ui, outcome);
    }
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
    const std::optional<BootloaderIdentity> identity = OpenAndIdentify(session, ui, outcome);
    if (!identity) {
        return outcome;
    }
    const std::vector<uint8_t> bytes = image.Bytes(identity->pageSize);
    // After the target has answered, a refusal starts its application again rather than
    // leaving it waiting in the bootloader.
    if (const std::optional<UploadRefusal> refusal =
            UploadRefusalFor({request, image, bytes, *identity})) {
        ShowBox(ui, refusal->message, refusal->detail);
        session.StartApplication();
        return outcome;
    }
    if (!session.SwitchFrameRate(*identity, request.frameBaud, outcome.frameRate,
                                 "; upload again")) {
        return outcome;
    }
    outcome.pageCount = static_cast<unsigned>(PagesFor(bytes.size(), identity->pageSize));
    session.EndProgressWith([&ui] { ShowStage(ui, UploadStage::Over); });
    SendVerifyAndStart(bytes, *identity, request, session, ui, outcome);
    return outcome;
}
