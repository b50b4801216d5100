// SPDX-License-Identifier: MIT
// The bootloader's own rules, frame by frame over the simulated chip's line: refusals, the
// follow-up, a frame cut short, pages that would reach the bootloader itself.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "bootloader_frames.h"
#include "chip_cases.h"
#include "host_line.h"
#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "simulated_target.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

// The bootloader drops a frame after 200 ms without a byte. The pauses on either side of it
// leave room for a loaded machine, where the host's sleep and the chip's reading of the pty
// can each be late by tens of milliseconds.
constexpr auto kPastTheFrameGapLimit = 600ms;
constexpr std::chrono::milliseconds kPausesWithinTheLimit[] = {10ms, 100ms};
constexpr auto kApplicationStartLimit = 5s;

const Bytes kAck = Frame(REPLY_ACK);
const Bytes kNak = Frame(REPLY_NAK);

Bytes FlashPage(const Bytes& flash, const ChipCase& chip, size_t page) {
    const auto begin = flash.begin() + static_cast<std::ptrdiff_t>(page * chip.pageBytes);
    return Bytes(begin, begin + chip.pageBytes);
}

// With no application the bootloader keeps the line from reset: no wake-up is needed.
class BootloaderFrames : public testing::TestWithParam<ChipCase> {
protected:
    testing::AssertionResult Start() {
        StartWithoutSession();
        return OpenSession(*line, GetParam());
    }
    void StartWithoutSession() {
        target = std::make_unique<SimulatedTarget>(GetParam());
        line = std::make_unique<HostLine>(target->Device());
    }
    Bytes Page(uint8_t seed) const { return ::Page(GetParam().pageBytes, seed); }

    std::unique_ptr<SimulatedTarget> target;
    std::unique_ptr<HostLine> line;
};

TEST_P(BootloaderFrames, BadChecksumGetsNakAndWritesNothing) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(0))), kAck);
    Bytes damaged = Frame(frame::kWritePage, Page(1));
    damaged.back() = static_cast<uint8_t>(damaged.back() + 1);
    EXPECT_EQ(line->Exchange(damaged), kNak);
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(2))), kAck);

    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    const auto log = target->LogLines();
    EXPECT_EQ(CountLines(log, "flash write page 1"), 1u);
    EXPECT_EQ(CountLines(log, "flash write page 2"), 0u);
    EXPECT_EQ(FlashPage(target->Flash(), GetParam(), 1), Page(2))
        << "the page after the refused one holds the next good frame";
}

TEST_P(BootloaderFrames, LostAckThenFollowUpRepeatsTheAckAndWritesThePageOnce) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(0))), kAck);
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(1))), kAck);  // "lost"
    EXPECT_EQ(line->Exchange(Frame(frame::kFollowUp)), kAck);
    EXPECT_EQ(line->Exchange(Frame(frame::kFollowUp)), kAck);
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(2))), kAck);

    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    const auto log = target->LogLines();
    EXPECT_EQ(CountLines(log, "flash write page 1"), 1u);
    EXPECT_EQ(CountLines(log, "flash write page 2"), 1u);
    EXPECT_EQ(FlashPage(target->Flash(), GetParam(), 1), Page(1));
    EXPECT_EQ(FlashPage(target->Flash(), GetParam(), 2), Page(2));
}

// The host asks again after its own wait of 1000 ms; by then the bootloader listens for a new
// frame, and the follow-up gets a NAK so the page goes out again.
TEST_P(BootloaderFrames, FrameCutShortIsDroppedAndItsFollowUpGetsNak) {
    ASSERT_TRUE(Start());
    const Bytes whole = Frame(frame::kWritePage, Page(0));
    line->Write(Bytes(whole.begin(), whole.begin() + 20));
    std::this_thread::sleep_for(kPastTheFrameGapLimit);
    EXPECT_EQ(line->Read(1, 100ms), Bytes{}) << "a frame cut short gets no answer";
    EXPECT_EQ(line->Exchange(Frame(frame::kFollowUp)), kNak);
    EXPECT_EQ(line->Exchange(whole), kAck);
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(1))), kAck);

    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    EXPECT_EQ(FlashPage(target->Flash(), GetParam(), 1), Page(1));
}

// USB adapters, busy hosts and serial bridges leave pauses of milliseconds between bytes.
TEST_P(BootloaderFrames, PausesInsideAFrameBelowTheLimitAreNoStall) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(0))), kAck);
    uint8_t seed = 1;
    for (const auto pause : kPausesWithinTheLimit) {
        const Bytes whole = Frame(frame::kWritePage, Page(seed));
        line->Write(Bytes(whole.begin(), whole.begin() + 20));
        std::this_thread::sleep_for(pause);
        line->Write(Bytes(whole.begin() + 20, whole.end()));
        EXPECT_EQ(line->Read(4), kAck) << "a pause of " << pause.count() << " ms";
        ++seed;
    }
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    EXPECT_EQ(FlashPage(target->Flash(), GetParam(), 1), Page(1));
    EXPECT_EQ(FlashPage(target->Flash(), GetParam(), 2), Page(2));
}

// The byte after the first four of a debug request may be anything. When it is not the
// request's last it is taken for what it is: here the start of an identify sent at once.
// (Any other byte is noise, and the four before it a frame with a bad checksum.)
TEST_P(BootloaderFrames, ByteAfterAnUnfinishedDebugRequestIsNotLost) {
    StartWithoutSession();
    Bytes bytes = {0x01, 0x2B, 0x00, 0x00};
    const Bytes identify = Identify();
    bytes.insert(bytes.end(), identify.begin(), identify.end());
    line->Write(bytes);
    EXPECT_EQ(line->Read(64, 300ms), InfoReply(GetParam()))
        << "no answer to what came before: the host did not wait for one";
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
}

TEST_P(BootloaderFrames, MalformedCommandsGetNak) {
    ASSERT_TRUE(Start());
    const struct {
        const char* name;
        Bytes frame;
    } cases[] = {
        {"unknown command", Frame('X')},
        {"identify without its flag", Frame(frame::kIdentify)},
        {"page one byte short", Frame(frame::kWritePage, Bytes(GetParam().pageBytes - 1, 0))},
        {"jump with data", Frame(frame::kJump, {0})},
        {"debug request without its last byte", {0x01, 0x2B, 0x00, 0x00}},
    };
    for (const auto& refused : cases) {
        EXPECT_EQ(line->Exchange(refused.frame), kNak) << refused.name;
    }
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    EXPECT_FALSE(HasLine(target->LogLines(), "flash erase page 0"));
}

// This bootloader holds no key: flashing an encrypted image as it comes would report a
// garbled flash as a success.
TEST_P(BootloaderFrames, EncryptedImagesAreRefusedPageByPage) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(line->Exchange(Identify(1), InfoReplyBytes(GetParam())), InfoReply(GetParam()));
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(0))), kNak);
    EXPECT_EQ(line->Exchange(Identify(0), InfoReplyBytes(GetParam())), InfoReply(GetParam()));
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(0))), kAck);
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    EXPECT_EQ(CountLines(target->LogLines(), "flash write page 0"), 1u);
}

// Page 0 holds the application's reset vector: an upload that never reaches its jump leaves
// no half-new application that a reset would start, and a new session is no clean end.
TEST_P(BootloaderFrames, UploadCutShortLeavesNoApplicationToStart) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(line->Exchange(Frame(frame::kJump)), kNak) << "nothing to start yet";
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(0))), kAck);
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(1))), kAck);
    // The host gives up; a new session starts from page 0.
    EXPECT_EQ(line->Exchange(Identify(), InfoReplyBytes(GetParam())), InfoReply(GetParam()));
    EXPECT_EQ(line->Exchange(Frame(frame::kJump)), kNak);
    EXPECT_TRUE(StaysInItsBootloaderAfterAReset(*target, *line));
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
}

// Pages count from the 'I' that opened the session: after a reset in the middle of an
// upload the next page would otherwise land at page 0 and be acknowledged.
TEST_P(BootloaderFrames, PagesBeforeAnIdentifyAreRefused) {
    StartWithoutSession();
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(7))), kNak);
    EXPECT_EQ(line->Exchange(Identify(), InfoReplyBytes(GetParam())), InfoReply(GetParam()));
    EXPECT_EQ(line->Exchange(Frame(frame::kWritePage, Page(0))), kAck);
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    EXPECT_EQ(CountLines(target->LogLines(), "flash write page 0"), 1u);
}

INSTANTIATE_TEST_SUITE_P(SmallAndLargePages, BootloaderFrames,
                         testing::Values(Chip("atmega8"), Chip("atmega32")), ChipName);

// 'J' starts what was uploaded only when the upload ended cleanly: the reply just before it
// acknowledged a page, and nothing at all came in between. Anything else between the pages
// and the 'J' (a dump's wake-up and debug request after an upload that broke off, the debug
// flow without its Start, a frame cut short, a damaged frame, a stray byte, a pause) leaves
// page 0 marked untrusted, so the chip stays in its bootloader, also after a reset, until a
// whole upload lands.
class CleanEnd : public testing::TestWithParam<ChipCase> {};

TEST_P(CleanEnd, JumpStartsAnUploadOnlyWhenNothingCameAfterItsLastPage) {
    const ChipCase& chip = GetParam();
    const std::vector<Bytes> pages = ExamplePages(chip);
    ASSERT_GT(pages.size(), 3u);
    const auto nothing = [](HostLine&) {};
    const auto jumpAfter = [](const Bytes& bytes) {
        return [bytes](HostLine& host) {
            Bytes sent = bytes;
            const Bytes jump = Frame(frame::kJump);
            sent.insert(sent.end(), jump.begin(), jump.end());
            host.Write(sent);
        };
    };
    const struct {
        const char* name;
        size_t pagesSent;
        std::function<void(HostLine&)> between;
        bool starts;
        bool jumpSent = false;  // `between` sent the 'J' itself, right behind its bytes
    } cases[] = {
        {"the last page acknowledged", pages.size(), nothing, true},
        {"its acknowledgement repeated for a follow-up", pages.size(),
         [](HostLine& host) { EXPECT_EQ(host.Exchange(Frame(frame::kFollowUp)), kAck); }, true},
        {"page 3 refused, then a dump's wake-up and debug request", 3,
         [&](HostLine& host) {
             Bytes damaged = Frame(frame::kWritePage, pages[3]);
             damaged.back() = static_cast<uint8_t>(damaged.back() + 1);
             EXPECT_EQ(host.Exchange(damaged), kNak);
             host.Write(WakeKeyword());
             EXPECT_EQ(host.Exchange(DebugRequest(), DebugBlockBytes(chip)).size(),
                       DebugBlockBytes(chip));
         },
         false},
        {"a debug request after the last page", pages.size(),
         [&](HostLine& host) {
             EXPECT_EQ(host.Exchange(DebugRequest(), DebugBlockBytes(chip)).size(),
                       DebugBlockBytes(chip));
         },
         false},
        {"the debug flow without Start: its wake-up, then the 'J'", pages.size(),
         jumpAfter(WakeKeyword()), false, true},
        {"the first four bytes of a debug request, then the 'J'", pages.size(),
         jumpAfter({0x01, 0x2B, 0x00, 0x00}), false, true},
        {"a stray byte", pages.size(), jumpAfter({0x55}), false, true},
        {"a pause past the stall limit", pages.size(),
         [](HostLine&) { std::this_thread::sleep_for(kPastTheFrameGapLimit); }, false},
        {"the last page cut short", pages.size() - 1,
         [&](HostLine& host) {
             const Bytes last = Frame(frame::kWritePage, pages.back());
             host.Write(Bytes(last.begin(), last.begin() + 20));
             std::this_thread::sleep_for(kPastTheFrameGapLimit);
         },
         false},
        {"a damaged frame", pages.size(),
         [](HostLine& host) {
             EXPECT_EQ(host.Exchange({0x01, 'J', 0x00, 0x00}), kNak);
         },
         false},
    };
    for (const auto& upload : cases) {
        SCOPED_TRACE(upload.name);
        SimulatedTarget chipTarget(chip);
        HostLine host(chipTarget.Device());
        ASSERT_TRUE(OpenSession(host, chip));
        for (size_t page = 0; page < upload.pagesSent; ++page) {
            ASSERT_EQ(host.Exchange(Frame(frame::kWritePage, pages[page])), kAck) << page;
        }
        upload.between(host);
        const Bytes jumpReply = upload.jumpSent ? host.Read(4) : host.Exchange(Frame(frame::kJump));
        EXPECT_EQ(jumpReply, upload.starts ? kAck : kNak);
        if (upload.starts) {
            EXPECT_TRUE(
                chipTarget.WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit));
        } else {
            EXPECT_EQ(host.Exchange(Frame(frame::kJump)), kNak) << "asked again";
            EXPECT_EQ(Page0Mark(chip, host.Exchange(DebugRequest(), DebugBlockBytes(chip))),
                      kPage0Untrusted);
            EXPECT_TRUE(StaysInItsBootloaderAfterAReset(chipTarget, host));
        }
        ASSERT_EQ(chipTarget.Stop(), 0) << chipTarget.Stderr();
        EXPECT_EQ(FlashPage(chipTarget.Flash(), chip, 0), pages[0]) << "written as it came";
    }
}

INSTANTIATE_TEST_SUITE_P(AllChips, CleanEnd, testing::ValuesIn(AllChips()), ChipName);

// Every page up to the bootloader is accepted, the next one refused, and the bootloader is
// intact: the bootloader's own guard, for a host that does not read the tag (ours refuses such
// an image before its first page). Run with the chip's clock unpaced: 97 pages at 9600 baud.
TEST(BootloaderSection, ImageReachingTheBootloaderIsRefusedAndTheBootloaderKept) {
    const ChipCase& chip = Chip("atmega8");
    SimulatedTarget target(chip, TargetSetup().Unpaced());
    HostLine line(target.Device());
    ASSERT_TRUE(OpenSession(line, chip));
    const unsigned applicationPages = chip.bootStart / chip.pageBytes;
    const Bytes page = ::Page(chip.pageBytes, 0x5A);
    for (unsigned index = 0; index < applicationPages; ++index) {
        ASSERT_EQ(line.Exchange(Frame(frame::kWritePage, page)), kAck) << "page " << index;
    }
    EXPECT_EQ(line.Exchange(Frame(frame::kWritePage, page)), kNak);

    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    const auto log = target.LogLines();
    EXPECT_TRUE(HasLine(log, "flash write page " + std::to_string(applicationPages - 1)));
    EXPECT_FALSE(HasLine(log, "flash write page " + std::to_string(applicationPages)));
    EXPECT_FALSE(HasLine(log, "flash erase page " + std::to_string(applicationPages)));
    const Bytes flash = target.Flash();
    SimulatedTarget fresh(chip);
    ASSERT_EQ(fresh.Stop(), 0);
    EXPECT_TRUE(std::equal(flash.begin() + chip.bootStart, flash.end(),
                           fresh.Flash().begin() + chip.bootStart))
        << "the bootloader was changed";
}

}  // namespace
