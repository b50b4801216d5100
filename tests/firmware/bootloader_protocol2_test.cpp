// SPDX-License-Identifier: MIT
// The frames a host may send once it has seen the tag in the answer to 'I', on every chip for
// what its bootloader carries: pages by number and the checksum everywhere; read-back, the
// faster line and its fallback, the erase ahead and the board address where the boot section
// has the room.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bootloader_frames.h"
#include "chip_cases.h"
#include "host_line.h"
#include "image/hex_writer.h"
#include "link/tag.h"
#include "simulated_target.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;

// The bootloader goes back to 9600 after 500 ms without a frame at a switched rate; the
// margin is for a loaded machine.
constexpr auto kPastTheRateIdleLimit = 900ms;
constexpr auto kApplicationStartLimit = 5s;

const Bytes kAck = Frame(REPLY_ACK);
const Bytes kNak = Frame(REPLY_NAK);

Bytes Joined(const std::vector<Bytes>& pages) {
    Bytes all;
    for (const Bytes& page : pages) {
        all.insert(all.end(), page.begin(), page.end());
    }
    return all;
}

Bytes FlashPage(const Bytes& flash, const ChipCase& chip, size_t page) {
    const auto begin = flash.begin() + static_cast<std::ptrdiff_t>(page * chip.pageBytes);
    return Bytes(begin, begin + chip.pageBytes);
}

// The simulated chip logs every byte from the host that its receiver had no room for.
bool AnyByteLost(const std::vector<std::string>& log) {
    return std::any_of(log.begin(), log.end(), [](const std::string& event) {
        return event.rfind("line lost", 0) == 0 && event.find("from the host") != std::string::npos;
    });
}

unsigned ApplicationPages(const ChipCase& chip) {
    return chip.bootStart / chip.pageBytes;
}

// Where the boot section has the room, a page that reads erased already is not erased again.
bool SkipsTheEraseOfAnErasedPage(const ChipCase& chip) {
    return chip.flashBytes - chip.bootStart >= 2048;
}

// The application section as an old image left it, page by page (missing pages erased), as a
// HEX file in `dir`. Page 0 erased leaves no application to start: the bootloader keeps the
// line from reset.
std::string OldImage(const ScratchDir& dir, const ChipCase& chip, const std::vector<Bytes>& pages) {
    Bytes flash(chip.bootStart, 0xFF);
    for (size_t page = 0; page < pages.size(); ++page) {
        std::copy(pages[page].begin(), pages[page].end(),
                  flash.begin() + static_cast<std::ptrdiff_t>(page * chip.pageBytes));
    }
    return dir.Write("old.hex", FlashAsHexText(flash.data(), flash.size(), 0));
}

size_t ReplyBytes(const ChipCase& chip, uint8_t command) {
    switch (command) {
        case p2::kWritePageAt:
            return 6;
        case p2::kChecksum:
            return p2::kChecksumReplyBytes;
        case p2::kReadPage:
            return chip.pageBytes + 6;
        default:
            return 4;
    }
}

class Protocol2 : public testing::TestWithParam<ChipCase> {
protected:
    // For a test of what not every chip's bootloader carries.
    bool Carries(uint8_t capabilities) const { return GetParam().Can(capabilities); }
    void Start(const TargetSetup& setup = TargetSetup()) {
        target = std::make_unique<SimulatedTarget>(GetParam(), setup);
        line = std::make_unique<HostLine>(target->Device());
    }
    // Into the bootloader of a chip whose application runs, and a session opened.
    testing::AssertionResult StartWithExample(const TargetSetup& setup = TargetSetup()) {
        TargetSetup withApp = setup;
        Start(withApp.WithApp(firmware_paths::Example(GetParam(), 9600)));
        if (!target->WaitForLogLine(GreetingLine(GetParam(), 9600, 0), kApplicationStartLimit)) {
            return testing::AssertionFailure() << "the example application did not greet";
        }
        return WakeAndOpenSession(WakeKeyword());
    }
    // The greeting read off the line, the application woken, and a session opened for the
    // board at `address` (0: none stored).
    testing::AssertionResult WakeAndOpenSession(const Bytes& wakeUp, uint8_t address = 0) {
        line->Read(4096, 100ms);
        line->WakeUp(wakeUp);
        return OpenSession(*line, GetParam(), 0, address);
    }
    Bytes Send(const Bytes& frame) {
        return line->Exchange(frame, ReplyBytes(GetParam(), frame[1]));
    }
    Bytes Page(uint8_t seed) const { return ::Page(GetParam().pageBytes, seed); }
    testing::AssertionResult SwitchTo(uint32_t baud) {
        if (const Bytes reply = Send(p2::SwitchRate(baud)); reply != kAck) {
            return testing::AssertionFailure()
                   << "the switch to " << baud << " got " << testing::PrintToString(reply);
        }
        line->SetBaud(baud);
        if (const Bytes reply = Send(p2::RateCheck()); reply != kAck) {
            return testing::AssertionFailure()
                   << "the check at " << baud << " got " << testing::PrintToString(reply);
        }
        return testing::AssertionSuccess();
    }

    ScratchDir scratch;  // an old image's HEX file, for as long as the target runs
    std::unique_ptr<SimulatedTarget> target;
    std::unique_ptr<HostLine> line;
};

// Out of order, one page written twice over and one first with the wrong data: the flash holds
// the image, the checksum says so, and 'J' after it starts the application.
TEST_P(Protocol2, PagesByNumberInAnyOrderThenVerifiedAndStarted) {
    const ChipCase& chip = GetParam();
    ASSERT_TRUE(StartWithExample());
    const std::vector<Bytes> pages = ExamplePages(chip);
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(Send(p2::WritePageAt(2, Page(9))), p2::PageWritten(2));
    EXPECT_EQ(Send(p2::Checksum(2, 1)), p2::ChecksumReply(2, 1, Page(9))) << "a mismatch shows";
    for (size_t page = pages.size(); page-- > 0;) {
        EXPECT_EQ(Send(p2::WritePageAt(page, pages[page])), p2::PageWritten(page)) << page;
    }
    EXPECT_EQ(Send(p2::WritePageAt(1, pages[1])), p2::PageWritten(1)) << "a repeat";
    EXPECT_EQ(Send(p2::Checksum(0, pages.size())),
              p2::ChecksumReply(0, pages.size(), Joined(pages)));
    EXPECT_EQ(Send(p2::Checksum(2, 1)), p2::ChecksumReply(2, 1, pages[2])) << "one page";
    EXPECT_EQ(Send(Frame(frame::kJump)), kAck);
    EXPECT_TRUE(target->WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit, 2));

    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    const Bytes flash = target->Flash();
    for (size_t page = 0; page < pages.size(); ++page) {
        EXPECT_EQ(FlashPage(flash, chip, page), pages[page]) << "page " << page;
    }
    EXPECT_EQ(CountLines(target->LogLines(), "flash write page 1"), 2u);
    EXPECT_EQ(CountLines(target->LogLines(), "flash write page 0"), 1u);
}

// None of these may write a page: each gets a NAK (or, outside a session of ours, where the
// build takes sessions by address, nothing) and the flash stays as it was.
TEST_P(Protocol2, DamagedMisplacedOrMalformedFramesWriteNothing) {
    const ChipCase& chip = GetParam();
    Start();
    const Bytes good = p2::WritePageAt(3, Page(1));
    EXPECT_EQ(Send(good), Carries(p2::kCanAddressSessions) ? Bytes{} : kNak) << "before any 'I'";
    EXPECT_TRUE(OpenSession(*line, chip, 1));
    EXPECT_EQ(Send(good), kNak) << "in a session for an encrypted image";
    EXPECT_TRUE(OpenSession(*line, chip));

    // Two data bytes swapped: the 8-bit sum holds, the CRC-16 does not.
    Bytes swapped = good;
    std::swap(swapped[10], swapped[11]);
    ASSERT_NE(swapped[10], swapped[11]);
    Bytes renumbered = good;  // page 4 for page 3, the sum mended
    renumbered[3] = 4;
    --renumbered[10];
    Bytes short1 = good;
    short1.erase(short1.end() - 2);
    short1[2] = static_cast<uint8_t>(short1[2] - 1);
    short1.back() = frame::Checksum(short1[1], short1[2], short1.data() + 3);
    const struct {
        const char* name;
        Bytes frame;
    } cases[] = {
        {"two bytes swapped", swapped},
        {"another page number, its sum mended", renumbered},
        {"one byte short", short1},
        {"the first page of the boot section", p2::WritePageAt(ApplicationPages(chip), Page(2))},
        {"page 65535", p2::WritePageAt(0xFFFF, Page(3))},
        {"a checksum of no page", p2::Checksum(0, 0)},
        {"a checksum past the section", p2::Checksum(1, ApplicationPages(chip))},
        {"a read of the boot section", p2::ReadPage(ApplicationPages(chip))},
        {"a rate switch with two bytes", Frame(p2::kLineRate, {0, 0})},
        {"a board address without its byte", Frame(p2::kBoardAddress)},
    };
    for (const auto& refused : cases) {
        EXPECT_EQ(line->Exchange(refused.frame), kNak) << refused.name;
    }
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    for (const std::string& event : target->LogLines()) {
        EXPECT_EQ(event.find("flash "), std::string::npos) << event;
    }
}

// The whole application section read back page by page at the fastest rate, and its
// checksum; then, the line quiet, the bootloader is back at 9600 by itself.
TEST_P(Protocol2, WholeSectionReadsBackAtTheFastestRateThenTheLineFallsBackTo9600) {
    const ChipCase& chip = GetParam();
    if (!Carries(tag::kCanReadPage | tag::kCanSwitchRate)) {
        GTEST_SKIP() << chip.mcu << " has no read-back or faster line";
    }
    ASSERT_TRUE(StartWithExample());
    const std::vector<Bytes> pages = ExamplePages(chip);
    ASSERT_TRUE(SwitchTo(p2::kFastestRate));
    Bytes section;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned page = 0; page < ApplicationPages(chip); ++page) {
        const Bytes expected = page < pages.size() ? pages[page] : Bytes(chip.pageBytes, 0xFF);
        const Bytes reply = Send(p2::ReadPage(page));
        ASSERT_EQ(reply, p2::PageReply(page, expected)) << "page " << page;
        section.insert(section.end(), expected.begin(), expected.end());
    }
    // The line runs at that rate, not faster: frames and replies take their bit times.
    const double lineSeconds = ApplicationPages(chip) *
                               double(p2::ReadPage(0).size() + ReplyBytes(chip, p2::kReadPage)) *
                               10 / p2::kFastestRate;
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              lineSeconds);
    EXPECT_EQ(Send(p2::Checksum(0, ApplicationPages(chip))),
              p2::ChecksumReply(0, ApplicationPages(chip), section));

    std::this_thread::sleep_for(kPastTheRateIdleLimit);
    line->SetBaud(9600);
    EXPECT_TRUE(OpenSession(*line, chip));
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
}

// A switch that does not hold leaves the bootloader at 9600, at once when the first frame at
// the new rate is anything but a good check, else after its idle limit.
TEST_P(Protocol2, RateSwitchThatDoesNotHoldFallsBackTo9600) {
    const ChipCase& chip = GetParam();
    if (!Carries(tag::kCanSwitchRate)) {
        GTEST_SKIP() << chip.mcu << " has no faster line";
    }
    Start();
    ASSERT_TRUE(OpenSession(*line, chip));
    constexpr uint32_t kRate = 115200;
    const struct {
        const char* name;
        uint32_t hostRate;  // where the host sends what follows the switch
        Bytes first;
        bool waitForTheIdleLimit;
    } cases[] = {
        {"the host stays at 9600", 9600, p2::RateCheck(), true},
        {"a damaged check", kRate, {0x01, p2::kLineRate, 0x00, 0x43}, false},
        {"another frame before the check", kRate, Identify(), false},
    };
    for (const auto& failed : cases) {
        SCOPED_TRACE(failed.name);
        ASSERT_EQ(line->Exchange(p2::SwitchRate(kRate)), kAck);
        line->SetBaud(failed.hostRate);
        line->Write(failed.first);
        EXPECT_EQ(line->Read(64, 300ms), Bytes{});
        if (failed.waitForTheIdleLimit) {
            std::this_thread::sleep_for(kPastTheRateIdleLimit);
        }
        line->SetBaud(9600);
        EXPECT_EQ(line->Exchange(Frame(frame::kFollowUp)), kNak) << "no reply kept";
        EXPECT_TRUE(OpenSession(*line, chip));
    }
    // Any divider is taken; every frame works at the new rate.
    ASSERT_TRUE(SwitchTo(230400));
    EXPECT_TRUE(OpenSession(*line, chip));
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
}

// After pages, 'J' commits page 0 only right after a clean end: an ACKed page, a written
// page, a checksum. A read or a rate switch is none.
TEST_P(Protocol2, JumpCommitsAfterAChecksumButNotAfterAReadOrASwitch) {
    const ChipCase& chip = GetParam();
    const std::vector<Bytes> pages = ExamplePages(chip);
    const struct {
        const char* name;
        Bytes between;
        bool starts;
        uint8_t needs;
    } cases[] = {
        {"a checksum", p2::Checksum(0, 1), true, tag::kCanChecksum},
        {"a page read", p2::ReadPage(0), false, tag::kCanReadPage},
        {"a rate switch to 9600", p2::SwitchRate(9600), false, tag::kCanSwitchRate},
    };
    for (const auto& upload : cases) {
        SCOPED_TRACE(upload.name);
        if (!Carries(upload.needs)) {
            continue;
        }
        ASSERT_TRUE(StartWithExample());
        for (size_t page = 0; page < pages.size(); ++page) {
            ASSERT_EQ(Send(p2::WritePageAt(page, pages[page])), p2::PageWritten(page));
        }
        Send(upload.between);
        if (upload.between[1] == p2::kLineRate) {
            ASSERT_EQ(Send(p2::RateCheck()), kAck);
        }
        EXPECT_EQ(Send(Frame(frame::kJump)), upload.starts ? kAck : kNak);
        if (upload.starts) {
            EXPECT_TRUE(
                target->WaitForLogLine(GreetingLine(chip, 9600, 0), kApplicationStartLimit, 2));
        } else {
            EXPECT_TRUE(StaysInItsBootloaderAfterAReset(*target, *line));
        }
        ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    }
}

// Four bits flipped in a 'W' frame so that its CRC-16 and its sum both hold (the issue's
// pattern on 128-byte pages, one found the same way for 64-byte pages) write a wrong page:
// the frames cannot see it. The checksum a verify compares does: its CRC-32 differs from the
// intended page's and matches the page that went in.
TEST_P(Protocol2, DamageTheFramesCannotSeeShowsInTheChecksum) {
    const ChipCase& chip = GetParam();
    struct Flip {
        size_t byte;
        unsigned bit;
        bool wasSet;  // set ones go to 0 and clear ones to 1: the sum stays
    };
    const std::vector<Flip> flips =
        chip.pageBytes == 128
            ? std::vector<Flip>{{45, 0, true}, {56, 0, false}, {69, 5, true}, {122, 5, false}}
            : std::vector<Flip>{{15, 4, true}, {50, 4, false}, {22, 2, true}, {24, 2, false}};
    Bytes intended = Page(3);
    for (const Flip& flip : flips) {
        const auto mask = static_cast<uint8_t>(1u << flip.bit);
        intended[flip.byte] = static_cast<uint8_t>(flip.wasSet ? intended[flip.byte] | mask
                                                               : intended[flip.byte] & ~mask);
    }
    Bytes written = intended;
    for (const Flip& flip : flips) {
        written[flip.byte] ^= static_cast<uint8_t>(1u << flip.bit);
    }
    const Bytes sent = p2::WritePageAt(1, intended);
    Bytes damaged = p2::WritePageAt(1, written);
    std::copy(sent.end() - 3, sent.end(), damaged.end() - 3);  // the CRC-16 and sum sent
    ASSERT_EQ(damaged, [&] {
        Bytes same = damaged;
        same.back() = frame::Checksum(same[1], same[2], same.data() + 3);
        return same;
    }()) << "the sum holds";
    ASSERT_EQ(p2::Crc16(Bytes(damaged.begin() + 3, damaged.end() - 3)),
              p2::Crc16(Bytes(sent.begin() + 3, sent.end() - 3)))
        << "and so does the CRC-16";

    Start();
    ASSERT_TRUE(OpenSession(*line, chip));
    EXPECT_EQ(Send(damaged), p2::PageWritten(1)) << "the frames let it through";
    const Bytes checksum = Send(p2::Checksum(1, 1));
    EXPECT_NE(checksum, p2::ChecksumReply(1, 1, intended)) << "a verify sees the difference";
    EXPECT_EQ(checksum, p2::ChecksumReply(1, 1, written));
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
}

// The next page is erased while its frame comes, with 'W' when asked and with 'P' always,
// never past the application section; the page erased ahead is not erased again.
TEST_P(Protocol2, NextPageIsErasedAheadNeverPastTheSection) {
    const ChipCase& chip = GetParam();
    if (!Carries(tag::kCanEraseAhead)) {
        GTEST_SKIP() << chip.mcu << " erases each page as it comes";
    }
    const unsigned last = ApplicationPages(chip) - 1;
    // Over an old image in every page but 0, so that each erase is needed.
    std::vector<Bytes> old(last + 1, Bytes(chip.pageBytes, 0x00));
    old[0] = Bytes(chip.pageBytes, 0xFF);
    Start(TargetSetup().WithApp(OldImage(scratch, chip, old)));
    ASSERT_TRUE(OpenSession(*line, chip));
    EXPECT_EQ(Send(Frame(frame::kWritePage, Page(0))), kAck);
    EXPECT_EQ(Send(Frame(frame::kWritePage, Page(1))), kAck);
    EXPECT_EQ(Send(p2::WritePageAt(5, Page(5), p2::kEraseNextPage)), p2::PageWritten(5));
    EXPECT_TRUE(target->WaitForLogLine("flash erase page 6", 2s)) << "before the next frame";
    EXPECT_EQ(Send(p2::WritePageAt(6, Page(6))), p2::PageWritten(6));
    EXPECT_EQ(Send(p2::WritePageAt(8, Page(8))), p2::PageWritten(8)) << "no flag";
    EXPECT_EQ(Send(p2::WritePageAt(last, Page(9), p2::kEraseNextPage)), p2::PageWritten(last));
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();

    const auto log = target->LogLines();
    for (const unsigned page : {1u, 2u, 6u}) {
        EXPECT_EQ(CountLines(log, "flash erase page " + std::to_string(page)), 1u) << page;
    }
    EXPECT_EQ(CountLines(log, "flash erase page 9"), 0u);
    EXPECT_FALSE(HasLine(log, "flash erase page " + std::to_string(last + 1)));
    EXPECT_EQ(FlashPage(target->Flash(), chip, 6), Page(6));
    EXPECT_EQ(FlashPage(target->Flash(), chip, 1), Page(1));
}

// On a blank chip half of every page's time would be an erase that changes nothing. The check
// reads the whole page (an old page erased but for its last byte is erased), what is written
// is read back either way, and 'C' answers for the pages as written.
TEST_P(Protocol2, OnlyAPageThatIsNotErasedAlreadyIsErased) {
    const ChipCase& chip = GetParam();
    Bytes lastByteWritten(chip.pageBytes, 0xFF);
    lastByteWritten.back() = 0x00;
    const Bytes erased(chip.pageBytes, 0xFF);
    Start(TargetSetup().WithApp(OldImage(
        scratch, chip, {erased, Bytes(chip.pageBytes, 0x00), lastByteWritten, erased})));
    ASSERT_TRUE(OpenSession(*line, chip));
    const std::vector<Bytes> pages = {Page(10), Page(11), Page(12), Page(13)};
    for (const Bytes& page : pages) {
        EXPECT_EQ(Send(Frame(frame::kWritePage, page)), kAck);
    }
    EXPECT_EQ(Send(p2::Checksum(0, pages.size())),
              p2::ChecksumReply(0, pages.size(), Joined(pages)));
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();

    const auto log = target->LogLines();
    const bool skips = SkipsTheEraseOfAnErasedPage(chip);
    for (unsigned page = 0; page < pages.size(); ++page) {
        const bool wasErased = page == 0 || page == 3;
        EXPECT_EQ(CountLines(log, "flash erase page " + std::to_string(page)),
                  skips && wasErased ? 0u : 1u)
            << page;
        EXPECT_EQ(CountLines(log, "flash write page " + std::to_string(page)), 1u) << page;
        EXPECT_EQ(FlashPage(target->Flash(), chip, page), pages[page]) << page;
    }
    EXPECT_FALSE(HasLine(log, "flash erase page 4")) << "the erase ahead checks too";
}

// The wake-up library's address, written through the bootloader: after the jump the
// application answers that address and no longer the plain wake-up.
// A board's session is its own: our 'I' naming another address, or a frame of ours in a plain
// session (also one sized for another chip's pages), leaves the bootloader quiet (nothing
// answered, not a damaged frame, a damaged 'I', a debug request or a 'J'; nothing written)
// until the next 'I', which it takes as ever.
TEST_P(Protocol2, AnotherBoardsSessionIsNeitherAnsweredNorTaken) {
    const ChipCase& chip = GetParam();
    if (!Carries(p2::kCanAddressSessions)) {
        GTEST_SKIP() << chip.mcu << " has no room for sessions by address";
    }
    Start(TargetSetup().WithEeprom(EepromWithAddress(chip, 7)));
    Bytes damaged = Frame(frame::kJump);
    ++damaged.back();
    Bytes damagedIdentify = Identify();
    ++damagedIdentify.back();
    const Bytes otherChipsPage = ::Page(chip.pageBytes == 64 ? 128 : 64, 1);
    const struct {
        const char* name;
        Bytes opening;  // after the plain 'I'
    } cases[] = {
        {"our 'I' for @3", p2::IdentifyAt(3)},
        {"a page of ours in a plain session", p2::WritePageAt(1, Page(1))},
        {"a page of ours for another chip", p2::WritePageAt(1, otherChipsPage)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(line->IdentifyUntilAnswered(Identify()), InfoReply(chip, 7));
        line->Write(c.opening);
        EXPECT_EQ(line->Read(64, 300ms), Bytes{});
        for (const Bytes& frame :
             {p2::WritePageAt(2, Page(2)), p2::Checksum(0, 1), Frame(frame::kWritePage, Page(3)),
              damaged, damagedIdentify, DebugRequest(), Frame(frame::kJump)}) {
            line->Write(frame);
            EXPECT_EQ(line->Read(64, 300ms), Bytes{}) << "frame " << frame[1];
        }
    }
    ASSERT_TRUE(OpenSession(*line, chip, 0, 7)) << "its own session";
    EXPECT_EQ(Send(p2::WritePageAt(1, Page(1))), p2::PageWritten(1));
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    const auto log = target->LogLines();
    EXPECT_EQ(CountLines(log, "flash write page 1"), 1u);
    EXPECT_EQ(CountLines(log, "flash write page 2"), 0u);
    EXPECT_EQ(CountLines(log, "flash write page 0"), 0u);
}

TEST_P(Protocol2, BoardAddressWrittenThroughTheBootloaderWakesTheApplication) {
    const ChipCase& chip = GetParam();
    if (!Carries(tag::kCanSetAddress)) {
        GTEST_SKIP() << chip.mcu << " cannot set the board address";
    }
    ASSERT_TRUE(StartWithExample());
    EXPECT_EQ(Send(p2::BoardAddress(7)), kAck);
    EXPECT_EQ(Send(Frame(frame::kJump)), kAck);
    ASSERT_TRUE(target->WaitForLogLine(GreetingLine(chip, 9600, 7), kApplicationStartLimit));
    EXPECT_TRUE(WakeAndOpenSession(WakeAddressed(7), 7));
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
}

// With two frames in flight (the next sent before the reply to the one before) every page is
// written, each reply comes in order, no byte is lost and the pages check: at 115200 and at
// the fastest rate, with and without the erase ahead.
TEST_P(Protocol2, TwoPagesInFlightAreAllWrittenInOrder) {
    const ChipCase& chip = GetParam();
    if (!Carries(tag::kCanOverlapFrames | tag::kCanSwitchRate)) {
        GTEST_SKIP() << chip.mcu << " takes one frame at a time";
    }
    const struct {
        uint32_t baud;
        uint8_t flags;
    } cases[] = {
        {115200, 0},
        {p2::kFastestRate, 0},
        {p2::kFastestRate, p2::kEraseNextPage},
    };
    constexpr size_t kPages = 24;
    for (const auto& upload : cases) {
        SCOPED_TRACE(std::to_string(upload.baud) + " baud, flags " + std::to_string(upload.flags));
        ASSERT_TRUE(StartWithExample());
        ASSERT_TRUE(SwitchTo(upload.baud));
        std::vector<Bytes> pages;
        for (size_t page = 0; page < kPages; ++page) {
            pages.push_back(Page(static_cast<uint8_t>(page * 7 + upload.flags)));
        }
        line->Write(p2::WritePageAt(0, pages[0], upload.flags));
        for (size_t page = 0; page < kPages; ++page) {
            if (page + 1 < kPages) {
                line->Write(p2::WritePageAt(page + 1, pages[page + 1], upload.flags));
            }
            ASSERT_EQ(line->Read(ReplyBytes(chip, p2::kWritePageAt)), p2::PageWritten(page));
        }
        EXPECT_EQ(Send(p2::Checksum(0, kPages)), p2::ChecksumReply(0, kPages, Joined(pages)));
        ASSERT_EQ(target->Stop(), 0) << target->Stderr();
        const Bytes flash = target->Flash();
        for (size_t page = 0; page < kPages; ++page) {
            EXPECT_EQ(FlashPage(flash, chip, page), pages[page]) << "page " << page;
        }
        const auto log = target->LogLines();
        EXPECT_FALSE(AnyByteLost(log));
        EXPECT_EQ(CountLines(log, "flash erase page 3"), 1u);
    }
}

// A frame in flight behind another changes none of the rules: a damaged one gets its NAK after
// the reply before it, and 'J' after that NAK is refused; one that stalls is dropped unanswered
// while the one before it is answered; the clean end is the reply just before the 'J'.
TEST_P(Protocol2, DamageStallAndTheCleanEndHoldWithAFrameInFlight) {
    const ChipCase& chip = GetParam();
    if (!Carries(tag::kCanOverlapFrames | tag::kCanSwitchRate)) {
        GTEST_SKIP() << chip.mcu << " takes one frame at a time";
    }
    const std::vector<Bytes> pages = ExamplePages(chip);
    ASSERT_GE(pages.size(), 4u);
    ASSERT_TRUE(StartWithExample());
    ASSERT_TRUE(SwitchTo(p2::kFastestRate));
    const size_t written = ReplyBytes(chip, p2::kWritePageAt);

    Bytes damaged = p2::WritePageAt(2, pages[2]);
    std::swap(damaged[10], damaged[11]);  // the sum holds, the CRC-16 does not
    ASSERT_NE(damaged[10], damaged[11]);
    line->Write(p2::WritePageAt(1, pages[1]));
    line->Write(damaged);
    EXPECT_EQ(line->Read(written), p2::PageWritten(1));
    EXPECT_EQ(line->Read(4), kNak) << "the damaged page";
    EXPECT_EQ(Send(Frame(frame::kJump)), kNak) << "not after a refused page";
    ASSERT_TRUE(OpenSession(*line, chip));

    const Bytes third = p2::WritePageAt(3, pages[3]);
    line->Write(p2::WritePageAt(2, pages[2]));
    line->Write(Bytes(third.begin(), third.begin() + 40));  // then the host stalls
    EXPECT_EQ(line->Read(written), p2::PageWritten(2));
    EXPECT_EQ(line->Read(64, 400ms), Bytes{}) << "nothing for the stalled frame";
    EXPECT_EQ(Send(Frame(frame::kFollowUp)), kNak) << "no reply kept for it";

    // After the refused 'J' page 0 goes again, with page 3 and the checksum behind it.
    line->Write(third);
    line->Write(p2::WritePageAt(0, pages[0]));
    EXPECT_EQ(line->Read(written), p2::PageWritten(3));
    line->Write(p2::Checksum(0, 4));
    EXPECT_EQ(line->Read(written), p2::PageWritten(0));
    const std::vector<Bytes> first4(pages.begin(), pages.begin() + 4);
    EXPECT_EQ(line->Read(ReplyBytes(chip, p2::kChecksum)), p2::ChecksumReply(0, 4, Joined(first4)));
    EXPECT_EQ(Send(Frame(frame::kJump)), kAck) << "right after the checksum";
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    EXPECT_FALSE(AnyByteLost(target->LogLines()));
    for (size_t page = 0; page < 4; ++page) {
        EXPECT_EQ(FlashPage(target->Flash(), chip, page), pages[page]) << "page " << page;
    }
}

// The tag offers exactly what the chip's build carries: a command it leaves out is an unknown
// one (a NAK, nothing done), and a 'W' asking for the erase ahead erases nothing more.
TEST_P(Protocol2, WhatTheTagDoesNotOfferIsRefusedAndDoesNothing) {
    const ChipCase& chip = GetParam();
    if (Carries(tag::kCanSwitchRate | tag::kCanEraseAhead | tag::kCanReadPage |
                tag::kCanSetAddress | tag::kCanOverlapFrames)) {
        GTEST_SKIP() << chip.mcu << " carries every command";
    }
    EXPECT_EQ(chip.capabilities,
              tag::kCanWritePageAt | tag::kCanChecksum | tag::kCanAddressSessions);
    Start();
    ASSERT_TRUE(OpenSession(*line, chip));
    const struct {
        const char* name;
        Bytes frame;
    } cases[] = {
        {"a page read", p2::ReadPage(0)},
        {"a rate switch", p2::SwitchRate(p2::kFastestRate)},
        {"a rate check", p2::RateCheck()},
        {"a board address", p2::BoardAddress(7)},
    };
    for (const auto& refused : cases) {
        EXPECT_EQ(line->Exchange(refused.frame), kNak) << refused.name;
        EXPECT_TRUE(OpenSession(*line, chip)) << "still at 9600 after " << refused.name;
    }
    EXPECT_EQ(Send(p2::WritePageAt(5, Page(5), p2::kEraseNextPage)), p2::PageWritten(5));
    EXPECT_EQ(Send(p2::Checksum(5, 1)), p2::ChecksumReply(5, 1, Page(5)));
    const Bytes block = line->Exchange(DebugRequest(), DebugBlockBytes(chip));
    ASSERT_EQ(block.size(), DebugBlockBytes(chip));
    EXPECT_EQ(Bytes(block.end() - 2, block.end()), Bytes(2, 0xFF)) << "no address stored";
    ASSERT_EQ(target->Stop(), 0) << target->Stderr();
    EXPECT_FALSE(HasLine(target->LogLines(), "flash erase page 6"));
}

INSTANTIATE_TEST_SUITE_P(AllChips, Protocol2, testing::ValuesIn(AllChips()), ChipName);

}  // namespace
