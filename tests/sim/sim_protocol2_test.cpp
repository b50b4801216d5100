// SPDX-License-Identifier: MIT
// The virtual target with --protocol 2 plays our bootloader's tag and frames as the firmware
// does (tests/firmware has the same cases on the simulated chip); without it, those frames are
// a host's mistake.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "host_line.h"
#include "protocol2_frames.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kNoReplyWait = 300ms;
// The bootloader's 500 ms at a switched rate without a frame, with room for a loaded machine.
constexpr auto kPastTheRateIdleLimit = 900ms;
constexpr size_t kPageBytes = 128;
constexpr unsigned kApplicationBytes = 32768 - 2048;
constexpr size_t kTaggedInfoBytes = 17;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

const Bytes kAck = Frame(REPLY_ACK);
const Bytes kNak = Frame(REPLY_NAK);
// Every command, two frames in flight and sessions by address, as ours in a 2 KiB boot section.
constexpr uint8_t kTargetCapabilities = 0xFF;
// Our bootloader's version: 2.01, whose 'C' answers a CRC-32.
constexpr uint16_t kOurVersion = 201;
const Bytes kTaggedMega32 =
    p2::TaggedInfo(0x91, kOurVersion, kApplicationBytes, p2::kFastestRate, kTargetCapabilities);

// A mega32 playing our bootloader, woken and identified.
struct Session {
    explicit Session(std::vector<std::string> extra = {}) : target(Args(std::move(extra))) {
        line = std::make_unique<HostLine>(target.Device());
        line->WakeUp(WakeKeyword());
        EXPECT_EQ(line->IdentifyUntilAnswered(Frame(frame::kIdentify, {0})), kTaggedMega32);
        EXPECT_EQ(Send(p2::IdentifyAt(0), kTaggedInfoBytes), kTaggedMega32) << "our session";
    }
    // The plain 'I' and ours again, for the board at `address` (0: none stored).
    void Open(const Bytes& tag = kTaggedMega32, uint8_t address = 0) {
        EXPECT_EQ(Send(Frame(frame::kIdentify, {0}), kTaggedInfoBytes), tag);
        EXPECT_EQ(Send(p2::IdentifyAt(address), kTaggedInfoBytes), tag);
    }
    static std::vector<std::string> Args(std::vector<std::string> extra) {
        std::vector<std::string> args = {
            "--protocol", "2", "--device", "0x91", "--loader-version", std::to_string(kOurVersion)};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    Bytes Send(const Bytes& frame, size_t replyBytes = 4) {
        return line->Exchange(frame, replyBytes);
    }
    int Stop() {
        line->Close();
        return target.Stop();
    }

    VirtualTarget target;
    std::unique_ptr<HostLine> line;
};

TEST(TargetProtocol2, TagOnlyWhenAskedAndItsFramesAViolationWithout) {
    VirtualTarget plain({"--device", "0x91"});
    HostLine line(plain.Device());
    line.WakeUp(WakeKeyword());
    EXPECT_EQ(line.Exchange(Frame(frame::kIdentify, {0}), 7), Frame(REPLY_INFO, {0x91, 102, 0}));
    line.Write(p2::Checksum(0, 1));
    EXPECT_EQ(line.Read(4, kNoReplyWait), Bytes{});
    line.Close();
    EXPECT_EQ(plain.Stop(), 3);
    EXPECT_NE(plain.Stderr().find("unknown command 'C'"), std::string::npos) << plain.Stderr();

    Session tagged;
    EXPECT_EQ(tagged.Stop(), 0) << tagged.target.Stderr();
}

// Our bootloader's version unless told otherwise, and only the commands the tag offers: the
// others are the host's mistake, refused (NAK) as a build without them refuses them.
TEST(TargetProtocol2, TagFollowsItsOptionsAndTheCommandsItOffers) {
    constexpr uint8_t kPagesAndChecksum = 0x03;
    const Bytes page = Page(kPageBytes, 7);
    const struct {
        const char* name;
        std::vector<std::string> args;
        uint8_t capabilities;
        Bytes frame;
        Bytes reply;  // empty: none comes
        int exitCode;
        const char* error;
    } cases[] = {
        {"every command",
         {},
         kTargetCapabilities,
         p2::WritePageAt(1, page, 1),
         p2::PageWritten(1),
         0,
         nullptr},
        {"a rate switch not offered",
         {"--capabilities", "3"},
         kPagesAndChecksum,
         p2::SwitchRate(115200),
         kNak,
         3,
         "'B', which the tag does not offer"},
        {"an erase ahead not offered",
         {"--capabilities", "3"},
         kPagesAndChecksum,
         p2::WritePageAt(1, page, 1),
         p2::PageWritten(1),
         3,
         "with flags 0x01, which the tag does not offer"},
        {"a refused page by number",
         {"--nak", "1"},
         kTargetCapabilities,
         p2::WritePageAt(1, page),
         kNak,
         0,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--protocol", "2", "--device", "0x91"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        VirtualTarget target(args);
        HostLine line(target.Device());
        line.WakeUp(WakeKeyword());
        const Bytes tag =
            p2::TaggedInfo(0x91, kOurVersion, kApplicationBytes, p2::kFastestRate, c.capabilities);
        EXPECT_EQ(line.IdentifyUntilAnswered(Frame(frame::kIdentify, {0})), tag);
        if ((c.capabilities & p2::kCanAddressSessions) != 0) {
            EXPECT_EQ(line.Exchange(p2::IdentifyAt(0), tag.size()), tag) << "our session";
        }
        line.Write(c.frame);
        EXPECT_EQ(line.Read(c.reply.empty() ? 4 : c.reply.size(), kNoReplyWait), c.reply);
        line.Close();
        EXPECT_EQ(target.Stop(), c.exitCode) << target.Stderr();
        if (c.error != nullptr) {
            EXPECT_NE(target.Stderr().find(c.error), std::string::npos) << target.Stderr();
        }
    }
}

// Out of order, repeated, verified, started; page 0 reaches the flash only at the jump.
TEST(TargetProtocol2, PagesByNumberVerifiedThenStarted) {
    Session session;
    const Bytes pages[] = {Page(kPageBytes, 1), Page(kPageBytes, 2), Page(kPageBytes, 3)};
    Bytes image;
    for (const Bytes& page : pages) {
        image.insert(image.end(), page.begin(), page.end());
    }
    for (const size_t page : {2u, 0u, 1u, 1u}) {
        EXPECT_EQ(session.Send(p2::WritePageAt(page, pages[page]), 6), p2::PageWritten(page));
    }
    EXPECT_EQ(session.Send(p2::ReadPage(0), kPageBytes + 6), p2::PageReply(0, pages[0]))
        << "page 0 reads as it is held";
    EXPECT_EQ(session.Send(p2::Checksum(0, 3), p2::kChecksumReplyBytes),
              p2::ChecksumReply(0, 3, image));
    EXPECT_EQ(session.Send(Frame(frame::kJump)), kAck);
    ASSERT_EQ(session.Stop(), 0) << session.target.Stderr();
    const Bytes flash = session.target.Flash();
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 3 * kPageBytes), image);
    const auto log = session.target.LogLines();
    EXPECT_EQ(CountLines(log, "write page 1 ack"), 2u);
    EXPECT_TRUE(HasLine(log, "checksum 0+3"));
}

// Refused with a NAK and nothing written: a CRC that does not match (a violation unless the
// line is noisy), a page in the boot section, a read or a jump that is no clean end.
TEST(TargetProtocol2, RefusalsWriteNothingAndAReadIsNoCleanEnd) {
    Session session;
    Bytes swapped = p2::WritePageAt(3, Page(kPageBytes, 4));
    std::swap(swapped[10], swapped[11]);
    EXPECT_EQ(session.Send(swapped), kNak);
    EXPECT_EQ(session.Send(p2::WritePageAt(kApplicationBytes / kPageBytes, Page(kPageBytes, 5))),
              kNak);
    EXPECT_EQ(session.Send(p2::WritePageAt(1, Page(kPageBytes, 6)), 6), p2::PageWritten(1));
    EXPECT_EQ(session.Send(p2::ReadPage(1), kPageBytes + 6).size(), kPageBytes + 6);
    EXPECT_EQ(session.Send(Frame(frame::kJump)), kNak);
    EXPECT_EQ(session.Stop(), 3);
    EXPECT_NE(session.target.Stderr().find("CRC-16 does not match"), std::string::npos)
        << session.target.Stderr();
    const Bytes flash = session.target.Flash();
    EXPECT_EQ(Bytes(flash.begin() + 3 * kPageBytes, flash.begin() + 4 * kPageBytes),
              Bytes(kPageBytes, 0xFF));
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + kPageBytes), Bytes(kPageBytes, 0xFF))
        << "page 0 stays erased";
}

// With --real-time the receiver is the chip's: where the tag offers two frames in flight, the
// next frame may follow at once (a third is the host's mistake); elsewhere the target does not
// read the line while it handles a frame, and what comes then beyond two bytes is lost.
TEST(TargetProtocol2, FramesInFlightOnlyWhereTheTagOffersThem) {
    constexpr size_t kMega8Page = 64;
    const Bytes first = Page(kMega8Page, 1);
    const Bytes second = Page(kMega8Page, 2);
    const Bytes third = Page(kMega8Page, 3);
    const Bytes byNumber = Join({p2::WritePageAt(1, first, p2::kEraseNextPage),
                                 p2::WritePageAt(2, second, p2::kEraseNextPage)});
    const Bytes written = Join({p2::PageWritten(1), p2::PageWritten(2)});
    const struct {
        const char* name;
        std::vector<std::string> args;
        Bytes frames;
        Bytes replies;    // all that comes back
        size_t pages;     // pages 1.. that hold their data
        int exitCode;     // -1: whatever the broken frames make of it
        const char* log;  // a line of the log that shows it
    } cases[] = {
        {"two in flight", {"--protocol", "2"}, byNumber, written, 2, 0, "write page 2 ack"},
        // Pages that take long to write, so that the third frame starts before the first reply.
        {"three in flight",
         {"--protocol", "2", "--page-write-ms", "200"},
         Join({byNumber, p2::WritePageAt(3, third)}),
         Join({written, p2::PageWritten(3)}),
         3,
         3,
         nullptr},
        {"not offered",
         {"--protocol", "2", "--capabilities", "0x3F"},
         byNumber,
         p2::PageWritten(1),
         1,
         -1,
         "line lost"},
        {"no tag at all",
         {},
         Join({Frame(frame::kWritePage, Page(kMega8Page, 0)), Frame(frame::kWritePage, first)}),
         Frame(REPLY_ACK),
         0,
         -1,
         "line lost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--real-time", "--device", "0x62"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        VirtualTarget target(args);
        HostLine line(target.Device());
        line.WakeUp(WakeKeyword());
        const Bytes tag = line.IdentifyUntilAnswered(Frame(frame::kIdentify, {0}));
        EXPECT_FALSE(tag.empty());
        if (tag.size() == kTaggedInfoBytes) {
            EXPECT_EQ(line.Exchange(p2::IdentifyAt(0), kTaggedInfoBytes), tag) << "our session";
        }
        line.Write(c.frames);
        EXPECT_EQ(line.Read(SIZE_MAX, kNoReplyWait), c.replies);
        line.Close();
        const int exitCode = target.Stop();
        if (c.exitCode >= 0) {
            EXPECT_EQ(exitCode, c.exitCode) << target.Stderr();
        }
        if (c.exitCode == 3) {
            EXPECT_NE(target.Stderr().find("with two frames in flight before it"),
                      std::string::npos)
                << target.Stderr();
        }
        if (c.log != nullptr) {
            const auto log = target.LogLines();
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& event) {
                return event.rfind(c.log, 0) == 0;
            })) << testing::PrintToString(log);
        }
        const Bytes flash = target.Flash();
        const Bytes* pages[] = {&first, &second, &third};
        for (size_t page = 1; page <= 3; ++page) {
            const Bytes held(flash.begin() + page * kMega8Page,
                             flash.begin() + (page + 1) * kMega8Page);
            EXPECT_EQ(held == *pages[page - 1], page <= c.pages) << "page " << page;
        }
    }
}

// The page after one written with the erase ahead is left erased, by 'W' with its flag and
// after every 'P', where an older, longer image had left its bytes.
TEST(TargetProtocol2, EraseAheadLeavesTheNextPageErased) {
    ScratchDir dir;
    const std::string older = dir.Write("older.bin", Bytes(4 * kPageBytes, 0x55));
    const Bytes page = Page(kPageBytes, 8);
    const struct {
        const char* name;
        Bytes frame;
        Bytes reply;
    } cases[] = {
        {"'W' with its flag", p2::WritePageAt(1, page, p2::kEraseNextPage), p2::PageWritten(1)},
        {"'P' after 'I'", Frame(frame::kWritePage, page), kAck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session({"--flash-in", older});
        EXPECT_EQ(session.Send(c.frame, c.reply.size()), c.reply);
        ASSERT_EQ(session.Stop(), 0) << session.target.Stderr();
        const Bytes flash = session.target.Flash();
        const size_t written = c.frame[1] == frame::kWritePage ? 0 : 1;
        EXPECT_EQ(Bytes(flash.begin() + (written + 1) * kPageBytes,
                        flash.begin() + (written + 2) * kPageBytes),
                  Bytes(kPageBytes, 0xFF));
        EXPECT_EQ(Bytes(flash.begin() + (written + 2) * kPageBytes,
                        flash.begin() + (written + 3) * kPageBytes),
                  Bytes(kPageBytes, 0x55))
            << "only the next page";
    }
}

// Frames go at the switched rate once its check came through; a switch that does not hold
// leaves the target at 9600, at once or after 500 ms, with no violation.
TEST(TargetProtocol2, RateSwitchHoldsOnlyWithItsCheckAndFallsBackOtherwise) {
    Session session;
    EXPECT_EQ(session.Send(p2::SwitchRate(460800)), kAck);
    session.line->SetBaud(460800);
    EXPECT_EQ(session.Send(p2::RateCheck()), kAck);
    session.Open();
    std::this_thread::sleep_for(kPastTheRateIdleLimit);

    const struct {
        const char* name;
        uint32_t hostRate;
        Bytes first;
        bool waitForTheIdleLimit;
    } cases[] = {
        {"the host left at 460800 after the quiet line", 460800, p2::RateCheck(), false},
        {"a damaged check", 115200, {0x01, p2::kLineRate, 0x00, 0x43}, false},
        {"the host stays at 9600", 9600, p2::RateCheck(), true},
    };
    for (const auto& failed : cases) {
        SCOPED_TRACE(failed.name);
        if (failed.hostRate != 460800) {
            session.line->SetBaud(9600);
            EXPECT_EQ(session.Send(p2::SwitchRate(115200)), kAck);
        }
        session.line->SetBaud(failed.hostRate);
        session.line->Write(failed.first);
        EXPECT_EQ(session.line->Read(4, kNoReplyWait), Bytes{});
        if (failed.waitForTheIdleLimit) {
            std::this_thread::sleep_for(kPastTheRateIdleLimit);
        }
        session.line->SetBaud(9600);
        session.Open();
    }
    EXPECT_EQ(session.Stop(), 0) << session.target.Stderr();
    const auto log = session.target.LogLines();
    EXPECT_TRUE(HasLine(log, "rate 460800 confirmed"));
    EXPECT_EQ(CountLines(log, "rate 9600 again"), 3u);
}

// A board's session is its own: our 'I' naming another address, or a frame of ours outside a
// session of ours, leaves the target quiet (nothing answered, nothing written, no 'J') until
// the next 'I', which it takes as ever.
TEST(TargetProtocol2, AnotherBoardsSessionIsNeitherAnsweredNorTaken) {
    VirtualTarget target({"--protocol", "2", "--device", "0x91", "--address", "7"});
    HostLine line(target.Device());
    line.WakeUp(WakeAddressed(7));
    const Bytes tag = p2::TaggedInfo(0x91, kOurVersion, kApplicationBytes, p2::kFastestRate,
                                     kTargetCapabilities, 7);
    const Bytes page = Page(kPageBytes, 3);
    const struct {
        const char* name;
        Bytes opening;  // after the plain 'I'
    } cases[] = {
        {"our 'I' for @3", p2::IdentifyAt(3)},
        {"a page of ours in a plain session", p2::WritePageAt(1, page)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line.IdentifyUntilAnswered(Frame(frame::kIdentify, {0})), tag);
        line.Write(c.opening);
        EXPECT_EQ(line.Read(4, kNoReplyWait), Bytes{});
        for (const Bytes& frame : {p2::WritePageAt(2, page), p2::Checksum(0, 1),
                                   Frame(frame::kWritePage, page), Frame(frame::kJump)}) {
            line.Write(frame);
            EXPECT_EQ(line.Read(4, kNoReplyWait), Bytes{}) << "frame " << frame[1];
        }
    }
    EXPECT_EQ(line.Exchange(Frame(frame::kIdentify, {0}), kTaggedInfoBytes), tag);
    EXPECT_EQ(line.Exchange(p2::IdentifyAt(7), kTaggedInfoBytes), tag) << "its own session";
    EXPECT_EQ(line.Exchange(p2::WritePageAt(1, page), 6), p2::PageWritten(1));
    line.Close();
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    const auto log = target.LogLines();
    EXPECT_TRUE(HasLine(log, "quiet: a session for @3"));
    EXPECT_TRUE(HasLine(log, "quiet: 'W' frame outside a session of ours"));
    EXPECT_EQ(CountLines(log, "write page 1 ack"), 1u);
    EXPECT_FALSE(HasLine(log, "write page 2 ack"));
    EXPECT_FALSE(HasLine(log, "jump ack"));
}

TEST(TargetProtocol2, BoardAddressAnswersAfterTheJump) {
    Session session;
    EXPECT_EQ(session.Send(p2::BoardAddress(42)), kAck);
    EXPECT_EQ(session.Send(Frame(frame::kJump)), kAck);
    session.line->WakeUp(WakeKeyword());
    session.line->Write(Frame(frame::kIdentify, {0}));
    EXPECT_EQ(session.line->Read(4, kNoReplyWait), Bytes{}) << "the plain wake-up";
    session.line->WakeUp(WakeAddressed(42));
    const Bytes tag = p2::TaggedInfo(0x91, kOurVersion, kApplicationBytes, p2::kFastestRate,
                                     kTargetCapabilities, 42);
    EXPECT_EQ(session.line->IdentifyUntilAnswered(Frame(frame::kIdentify, {0})), tag);
    EXPECT_EQ(session.Send(p2::IdentifyAt(42), kTaggedInfoBytes), tag) << "our session";
    EXPECT_EQ(session.Stop(), 0) << session.target.Stderr();
    EXPECT_TRUE(HasLine(session.target.LogLines(), "wake address 42 9600"));
}

}  // namespace
