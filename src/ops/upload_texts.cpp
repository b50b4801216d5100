// SPDX-License-Identifier: MIT
#include "ops/upload_texts.h"

#include "ops/link_session.h"
#include "ops/page_names.h"
#include "ops/upload_outcome.h"

namespace {

// "of pages 0-15": the image's pages, as a page named from 0 stands among them.
std::string OfImagePages(unsigned pageCount) {
    return " of " + FlashPagesText(PageSpan{0, pageCount});
}

}  // namespace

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

std::string WriteFailedText(unsigned page, const UploadOutcome& outcome, unsigned pageSize,
                            const CSerialPort& port) {
    const char* fate = outcome.pageRefused ? " was refused by the bootloader"
                                           : " was not acknowledged by the bootloader";
    return FlashPageName(page, pageSize) + OfImagePages(outcome.pageCount) + fate + ": " +
           kStaysInBootloader + LastCause(port) + LowerRateAdvice(outcome.frameRate);
}

std::string NotTakenText(unsigned page, unsigned pageSize, const FrameRate& rate) {
    return FlashPageName(page, pageSize) + " was not taken by the bootloader after " +
           std::to_string(kPageAtTries) + " tries: " + kStaysInBootloader + LowerRateAdvice(rate);
}

std::string InterruptedText(const UploadOutcome& outcome) {
    if (outcome.pagesSent == 0) {
        return std::string("interrupted before the first page: ") + kStaysInBootloader;
    }
    return "interrupted after " + std::to_string(outcome.pagesSent) + " of " +
           std::to_string(outcome.pageCount) + " pages: " + kStaysInBootloader;
}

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
