// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>

#include "host_line.h"
#include "support/flash_compare.h"
#include "support/recorded_lines.h"
#include "support/virtual_target.h"

namespace {

using std::chrono::milliseconds;

// Long enough for a reply that is coming; a silent line costs this much per check.
constexpr milliseconds kNoReplyWait(300);

Bytes Info(uint8_t code, uint16_t version) {
    return Frame(REPLY_INFO,
                 {code, static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8)});
}

const Bytes kAck = Frame(REPLY_ACK);
const Bytes kNak = Frame(REPLY_NAK);

TEST(TargetProtocol, WakesAtItsRateAndIdentifies) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        Bytes wake;
        uint32_t appBaud;
        Bytes reply;
        std::string wakeLine;
    } cases[] = {
        {"defaults: keyword, mega8, 1.02",
         {},
         WakeKeyword(),
         9600,
         Info(0x62, 102),
         "wake keyword 9600"},
        {"address 12 at 115200, mega32 2.15",
         {"--address", "12", "--app-baud", "115200", "--device", "0x91", "--loader-version", "215"},
         WakeAddressed(12),
         115200,
         Info(0x91, 215),
         "wake address 12 115200"},
        {"decimal code, version high byte",
         {"--device", "130", "--loader-version", "65535"},
         WakeKeyword(),
         9600,
         Info(0x82, 65535),
         "wake keyword 9600"},
        {"address 255 at 38400",
         {"--address", "255", "--app-baud", "38400"},
         WakeAddressed(255),
         38400,
         Info(0x62, 102),
         "wake address 255 38400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.args);
        HostLine line(target.Device());
        line.WakeUp(c.wake, c.appBaud);
        EXPECT_EQ(line.Exchange(Frame(frame::kIdentify, {1}), c.reply.size() + 1), c.reply);
        line.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_EQ(target.LogLines(), (std::vector<std::string>{c.wakeLine, "identify flag=1"}));
    }
}

TEST(TargetProtocol, ApplicationTakesOnlyItsOwnWakeUp) {
    VirtualTarget target({"--address", "7"});
    HostLine line(target.Device());
    const struct {
        const char* name;
        Bytes bytes;
    } others[] = {
        {"the keyword", WakeKeyword()},
        {"another address", WakeAddressed(8)},
        {"the digits without ESC", {'u', '0', '0', '7'}},
        {"a frame to the sleeping application", Frame(frame::kJump)},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        line.WakeUp(other.bytes);
        line.Write(Frame(frame::kIdentify, {0}));
        EXPECT_TRUE(line.Read(4, kNoReplyWait).empty());
    }
    line.WakeUp(WakeAddressed(7));
    EXPECT_EQ(line.IdentifyUntilAnswered(Frame(frame::kIdentify, {0})), Info(0x62, 102));
    line.Close();
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_EQ(target.LogLines(),
              (std::vector<std::string>{"wake address 7 9600", "identify flag=0"}));
}

TEST(TargetProtocol, PagesLandFromAddressZeroAndAWakeUpAndIdentifyStartAgain) {
    const struct {
        const char* device;
        size_t pageSize;
        size_t flashSize;
    } cases[] = {
        {"0x62", 64, 8192},   {"0x63", 64, 8192},   {"0x64", 64, 8192},
        {"0x82", 128, 16384}, {"0x91", 128, 32768}, {"0x65", 128, 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        VirtualTarget target({"--device", c.device});
        HostLine line(target.Device());
        line.WakeUp(WakeKeyword());
        ASSERT_EQ(line.IdentifyUntilAnswered(Frame(frame::kIdentify, {0})).size(), 7u);
        const Bytes pages[] = {Page(c.pageSize, 1), Page(c.pageSize, 2), Page(c.pageSize, 3)};
        for (const Bytes& page : pages) {
            EXPECT_EQ(line.Exchange(Frame(frame::kWritePage, page)), kAck);
        }
        EXPECT_EQ(line.Exchange(Frame(frame::kJump)), kAck);
        line.WakeUp(WakeKeyword());
        ASSERT_EQ(line.IdentifyUntilAnswered(Frame(frame::kIdentify, {0})).size(), 7u);
        const Bytes again = Page(c.pageSize, 99);
        EXPECT_EQ(line.Exchange(Frame(frame::kWritePage, again)), kAck);
        EXPECT_EQ(line.Exchange(Frame(frame::kJump)), kAck);
        line.Close();
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();

        Bytes expected(c.flashSize, 0xFF);
        std::copy(again.begin(), again.end(), expected.begin());
        std::copy(pages[1].begin(), pages[1].end(), expected.begin() + c.pageSize);
        std::copy(pages[2].begin(), pages[2].end(), expected.begin() + 2 * c.pageSize);
        EXPECT_TRUE(FlashEquals(target.Flash(), expected, c.pageSize));
        const auto log = target.LogLines();
        std::vector<std::string> pageLines;
        std::copy_if(log.begin(), log.end(), std::back_inserter(pageLines),
                     [](const std::string& l) { return l.starts_with("page "); });
        EXPECT_EQ(pageLines, (std::vector<std::string>{"page 0 ack", "page 1 ack", "page 2 ack",
                                                       "page 0 ack"}));
        EXPECT_NE(target.Stdout().find("pages written: 4, identify flags seen: 0, jumps: 2"),
                  std::string::npos)
            << target.Stdout();
    }
}

TEST(TargetProtocol, ViolationsAreReportedAndGiveExitCodeThree) {
    Bytes badSum = Frame(frame::kIdentify, {0});
    badSum.back() = static_cast<uint8_t>(badSum.back() + 1);
    const struct {
        const char* name;
        std::vector<std::string> args;
        uint32_t wakeBaud;
        uint32_t frameBaud;
        Bytes frame;
        Bytes reply;
        std::string violation;
    } cases[] = {
        {"bad checksum: no reply", {}, 9600, 9600, badSum, {}, "frame 'I' with a bad checksum"},
        {"short page: NAK",
         {},
         9600,
         9600,
         Frame(frame::kWritePage, Page(32, 0)),
         kNak,
         "'P' frame of 32 data bytes, the page size is 64"},
        {"128-byte page to a 64-byte device",
         {},
         9600,
         9600,
         Frame(frame::kWritePage, Page(128, 0)),
         kNak,
         "'P' frame of 128 data bytes, the page size is 64"},
        {"bad checksum, --bad-frame nak: NAK",
         {"--bad-frame", "nak"},
         9600,
         9600,
         badSum,
         kNak,
         "frame 'I' with a bad checksum"},
        {"frames at 19200 after the wake-up",
         {},
         9600,
         19200,
         Frame(frame::kIdentify, {0}),
         {},
         "frame 'I' at 19200 baud, the bootloader listens at 9600"},
        {"wake-up at 38400 to an application at 115200",
         {"--app-baud", "115200"},
         38400,
         9600,
         Frame(frame::kIdentify, {0}),
         {},
         "wake-up at 38400 baud, the application listens at 115200"},
        {"wake-up at 9600 to an application at 115200",
         {"--app-baud", "115200"},
         9600,
         9600,
         Frame(frame::kIdentify, {0}),
         {},
         "wake-up at 9600 baud, the application listens at 115200"},
        {"unknown command", {}, 9600, 9600, Frame('X'), {}, "unknown command 'X'"},
        {"a page before any identify: NAK",
         {},
         9600,
         9600,
         Frame(frame::kWritePage, Page(64, 0)),
         kNak,
         "'P' frame before any 'I' since the wake-up"},
        {"identify without its flag",
         {},
         9600,
         9600,
         Frame(frame::kIdentify),
         {},
         "'I' frame of 0 data bytes, expected 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.args);
        HostLine line(target.Device());
        line.WakeUp(WakeKeyword(), c.wakeBaud, c.frameBaud);
        line.Write(c.frame);
        EXPECT_EQ(line.Read(4, kNoReplyWait), c.reply);
        line.Close();
        EXPECT_EQ(target.Stop(), 3);
        EXPECT_NE(target.Stderr().find("zentrik-target: violation: " + c.violation + "\n"),
                  std::string::npos)
            << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), "violation " + c.violation));
    }
}

TEST(TargetProtocol, AWellBehavedSessionAcrossReopeningsIsClean) {
    VirtualTarget target;
    {
        HostLine wakeLine(target.Device(), 9600);
        wakeLine.WakeUp(WakeKeyword());
    }
    {
        HostLine frames(target.Device());
        EXPECT_EQ(frames.IdentifyUntilAnswered(Frame(frame::kIdentify, {0})), Info(0x62, 102));
    }
    HostLine jump(target.Device());
    EXPECT_EQ(jump.Exchange(Frame(frame::kJump)), kAck);
    jump.Close();
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_EQ(target.Stderr(), "");
}

}  // namespace
