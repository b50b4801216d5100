// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "link/bootloader_link.h"
#include "link/scripted_port.h"

namespace {

const Bytes kAck = Reply('3');
const Bytes kNak = Reply('4');
const Bytes kSilence = {};

struct LinkFixture {
    explicit LinkFixture(std::vector<Bytes> replies = {}) : port(std::move(replies)) {
        link.OnTxActivity = [this] { ++txHooks; };
        link.OnRxActivity = [this] { ++rxHooks; };
    }
    ScriptedPort port;
    CBootloaderLink link{port};
    int txHooks = 0;
    int rxHooks = 0;
};

Bytes PageFrame(uint8_t fill, uint8_t size) {
    Bytes frame = {0x01, 'P', size};
    frame.insert(frame.end(), size, fill);
    frame.push_back(static_cast<uint8_t>('P' + size + fill * size));
    return frame;
}

// Each frame is one write to the port (one USB transfer, one network packet), with the Tx
// lamp's flash ahead of it.
TEST(BootloaderFrames, GoOutByteForByteInOneWriteEach) {
    LinkFixture f;
    f.link.SendFrame('I');
    f.link.SendFrame('I', /*encrypted=*/true);
    f.link.SendFrame('J');
    f.link.SendFrame('4');
    const std::vector<Bytes> expected = {
        {0x01, 0x49, 0x01, 0x00, 0x4A},
        {0x01, 0x49, 0x01, 0x01, 0x4B},
        {0x01, 0x4A, 0x00, 0x4A},
        {0x01, 0x34, 0x00, 0x34},
    };
    EXPECT_EQ(f.port.frames, expected);
    EXPECT_EQ(f.port.writes, 4);
    EXPECT_EQ(f.txHooks, 4);
}

TEST(BootloaderFrames, PageFrameCarriesThePage) {
    LinkFixture f({kAck});
    const Bytes page(64, 0xFF);
    EXPECT_TRUE(f.link.WritePage(page.data()));
    ASSERT_EQ(f.port.frames.size(), 1u);
    EXPECT_EQ(f.port.frames[0], PageFrame(0xFF, 64));
    EXPECT_EQ(f.port.frames[0].back(), 0x50);
    EXPECT_EQ(f.port.writes, 1);
}

TEST(BootloaderWakeUp, SendsTheKeywordOrTheAddress) {
    const struct {
        uint8_t address;
        Bytes bytes;
    } cases[] = {
        {0, {0x1B, 0x75, 0x70, 0x64, 0x5F, 0x6E, 0x65, 0x77, 0x5F, 0x73, 0x77}},
        {1, {0x1B, 'u', '0', '0', '1'}},
        {7, {0x1B, 0x75, 0x30, 0x30, 0x37}},
        {255, {0x1B, 0x75, 0x32, 0x35, 0x35}},
    };
    for (const auto& c : cases) {
        LinkFixture f;
        f.link.WakeTarget(115200, c.address);
        EXPECT_EQ(f.port.written, c.bytes) << "address " << int{c.address};
        EXPECT_EQ(f.port.writes, 1);
        EXPECT_EQ(f.port.bauds, std::vector<uint32_t>{115200});
        EXPECT_EQ(f.txHooks, 1);
    }
}

TEST(BootloaderReplies, StateMachineOverTheReplyCases) {
    Bytes thirty = {0x01, 'x', 30};
    unsigned sum = 'x' + 30;
    for (uint8_t i = 0; i < 30; ++i) {
        thirty.push_back(static_cast<uint8_t>(100 + i));
        sum += 100u + i;
    }
    thirty.push_back(static_cast<uint8_t>(sum));
    const Bytes babble(5000, 0x55);

    const struct {
        const char* name;
        Bytes input;
        uint8_t result;
        int rxHooks;
    } cases[] = {
        {"ack", {0x01, 0x33, 0x00, 0x33}, REPLY_ACK, 4},
        {"nak", {0x01, 0x34, 0x00, 0x34}, REPLY_NAK, 4},
        {"bad sum", {0x01, 0x33, 0x00, 0x34}, REPLY_BADSUM, 4},
        {"silence", {}, REPLY_NONE, 0},
        {"start then silence", {0x01, 0x33}, REPLY_INCOMPLETE, 2},
        {"leading junk", {0x55, 0xAA, 0x01, 0x33, 0x00, 0x33}, REPLY_ACK, 6},
        {"length 0, checksum is the code", {0x01, 0x7A, 0x00, 0x7A}, 0x7A, 4},
        {"30 data bytes", thirty, 'x', 34},
        {"babbling line", babble, REPLY_NONE, kMaxSkippedBytes},
    };
    for (const auto& c : cases) {
        LinkFixture f;
        f.port.Feed(c.input);
        EXPECT_EQ(f.link.ReceiveReply().code, c.result) << c.name;
        EXPECT_EQ(f.rxHooks, c.rxHooks) << c.name;
    }
}

// Data bytes past the twentieth are summed but not kept: an identify reply of thirty gives
// its device and version from the first three, and a short one after it takes the rest from
// what the long one left.
TEST(BootloaderReplies, KeepsTheFirstTwentyDataBytes) {
    Bytes data(30);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(0x91 + i);
    }
    LinkFixture f({Reply('i', data), Reply('i', {0x62})});
    const std::optional<BootloaderIdentity> identity = f.link.Identify({}).identity;
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->deviceCode, 0x91);
    EXPECT_EQ(identity->version, 0x92 + 256 * 0x93);
    const std::optional<BootloaderIdentity> shorter = f.link.Identify({}).identity;
    ASSERT_TRUE(shorter);
    EXPECT_EQ(shorter->deviceCode, 0x62);
    EXPECT_EQ(shorter->version, 0x92 + 256 * 0x93);
}

// A reply carries its own bytes only: what an earlier, longer one brought is not read as part
// of it (only the answer to 'I' keeps the data area above).
TEST(BootloaderReplies, AShortReplyAfterALongOneHasNothingOfIt) {
    LinkFixture f;
    f.port.Feed(Reply('c', {1, 2, 3, 4, 5, 6, 7, 8}));
    f.port.Feed(Reply('w', {9}));
    EXPECT_EQ(f.link.ReceiveReply().Word(4), 0x0605);
    const ReplyFrame shorter = f.link.ReceiveReply();
    EXPECT_EQ(shorter.code, 'w');
    EXPECT_EQ(shorter.length, 1);
    EXPECT_EQ(shorter.Word(0), 9);
    EXPECT_EQ(shorter.Word(4), 0);
}

TEST(BootloaderReplies, BytesAfterTheChecksumWaitForTheNextFlush) {
    LinkFixture f;
    f.port.Feed({0x01, 0x33, 0x00, 0x33, 0x01, 0x34, 0x00, 0x34});
    EXPECT_EQ(f.link.ReceiveReply().code, REPLY_ACK);
    f.link.FlushInput();
    EXPECT_EQ(f.rxHooks, 4) << "drained bytes raise no receive activity";
    EXPECT_EQ(f.link.ReceiveReply().code, REPLY_NONE);
}

TEST(BootloaderIdentify, ReadsDeviceVersionAndPageSize) {
    const struct {
        Bytes data;
        const char* device;  // the table's name; nullptr for a code outside it
        uint16_t version;
        uint8_t pageSize;
    } cases[] = {
        {{0x62, 0x66, 0x00}, "mega8", 102, 64},   {{0x63, 0x66, 0x00}, "mega8515", 102, 64},
        {{0x64, 0x05, 0x00}, "mega8535", 5, 64},  {{0x82, 0xFF, 0xFF}, "mega16", 65535, 128},
        {{0x91, 0x66, 0x00}, "mega32", 102, 128}, {{0x65, 0x66, 0x00}, nullptr, 102, 128},
        {{0x50, 0x66, 0x00}, nullptr, 102, 64},
    };
    for (const auto& c : cases) {
        // A first answer of the other page size, so that the second must set it.
        const uint8_t other = c.pageSize == 64 ? 0x91 : 0x62;
        LinkFixture f({Reply('i', {other, 0, 0}), Reply('i', c.data)});
        ASSERT_TRUE(f.link.Identify({}));
        const std::optional<BootloaderIdentity> identity = f.link.Identify({}).identity;
        ASSERT_TRUE(identity) << int{c.data[0]};
        EXPECT_EQ(identity->deviceCode, c.data[0]);
        if (c.device != nullptr) {
            ASSERT_NE(identity->device, nullptr);
            EXPECT_STREQ(identity->device->name, c.device);
        } else {
            EXPECT_EQ(identity->device, nullptr);
        }
        EXPECT_EQ(identity->version, c.version);
        EXPECT_EQ(identity->pageSize, c.pageSize);
        EXPECT_EQ(f.link.PageSize(), c.pageSize);
    }
}

TEST(BootloaderIdentify, TakesTheTagOnlyWhenItIsThereWhole) {
    // Our bootloader's answer on an ATmega8, as it stands on the wire.
    const Bytes atmega8 = {0x01, 0x69, 0x0C, 0x62, 0xC9, 0x00, 0x5A, 0x6B,
                           0x02, 0x3F, 0x00, 0x18, 0x00, 0x10, 0x0E, 0xDC};
    const Bytes tag = {0x62, 0xC9, 0x00, 0x5A, 0x6B, 0x02, 0x3F, 0x00, 0x18, 0x00, 0x10, 0x0E};
    auto changed = [&tag](size_t at, uint8_t value) {
        Bytes data = tag;
        data[at] = value;
        return data;
    };
    Bytes longer = tag;
    longer.insert(longer.end(), {0xAA, 0xBB});
    const struct {
        const char* what;
        Bytes reply;
        uint8_t level;  // 1: no tag taken
    } cases[] = {
        {"the whole answer", atmega8, 2},
        {"more bytes after it", Reply('i', longer), 2},
        {"a later level", Reply('i', changed(5, 3)), 3},
        {"one byte short", Reply('i', Bytes(tag.begin(), tag.end() - 1)), 1},
        {"another signature", Reply('i', changed(3, 0x5B)), 1},
        {"level 1", Reply('i', changed(5, 1)), 1},
        {"level 0", Reply('i', changed(5, 0)), 1},
        {"three bytes only", Reply('i', {0x62, 0xC9, 0x00}), 1},
    };
    for (const auto& c : cases) {
        // A tagged answer first, so that a shorter reply after it finds the tag's bytes still
        // in the data area and must not take them.
        LinkFixture f({atmega8, c.reply});
        ASSERT_TRUE(f.link.Identify({}));
        const std::optional<BootloaderIdentity> identity = f.link.Identify({}).identity;
        ASSERT_TRUE(identity) << c.what;
        EXPECT_EQ(identity->deviceCode, 0x62) << c.what;
        EXPECT_EQ(identity->version, 201) << c.what;
        EXPECT_EQ(identity->protocolLevel, c.level) << c.what;
        EXPECT_EQ(identity->Tagged(), c.level >= 2) << c.what;
        if (c.level >= 2) {
            EXPECT_EQ(identity->capabilities, 0x3F) << c.what;
            EXPECT_EQ(identity->applicationSize, 0x1800u) << c.what;
            EXPECT_EQ(identity->fastestRate, 921600u) << c.what;
            EXPECT_TRUE(identity->Can(tag::kCanWritePageAt)) << c.what;
        } else {
            EXPECT_EQ(identity->capabilities, 0) << c.what;
            EXPECT_EQ(identity->applicationSize, 0u) << c.what;
            EXPECT_EQ(identity->fastestRate, 0u) << c.what;
            EXPECT_FALSE(identity->Can(tag::kCanWritePageAt)) << c.what;
        }
    }
    // 2.00 answered 'C' with the frames' own CRC-16: the rest of its tag holds, the checksum
    // does not count as offered.
    LinkFixture first({Reply('i', changed(1, 0xC8))});
    const std::optional<BootloaderIdentity> identity = first.link.Identify({}).identity;
    ASSERT_TRUE(identity);
    EXPECT_TRUE(identity->Tagged());
    EXPECT_EQ(identity->capabilities, 0x3F & ~tag::kCanChecksum);
}

// With sessions by address (tag bit 7) our 'I' follows the plain one, naming the address the
// host means, or for 0 the one the tag gave; a bootloader that keeps another address answers it
// not, and no identity comes back. Without the bit nothing of ours goes out.
TEST(BootloaderIdentify, OpensASessionForTheBoardItMeans) {
    const auto tagged = [](uint8_t capabilities, uint8_t address) {
        return Reply('i', {0x91, 0xC9, 0x00, 0x5A, 0x6B, 0x02, capabilities, 0x00, 0x78, 0x00, 0x10,
                           0x0E, address});
    };
    const struct {
        const char* what;
        std::vector<Bytes> replies;
        uint8_t address;  // as asked
        bool identified;
        std::vector<Bytes> frames;
        std::optional<uint8_t> refusedBy;
    } cases[] = {
        {"the board asked for",
         {tagged(0xFF, 7), tagged(0xFF, 7)},
         7,
         true,
         {{0x01, 'I', 0x01, 0x00, 0x4A}, {0x01, 'I', 0x02, 0x00, 0x07, 0x52}},
         std::nullopt},
        {"the plain wake-up's board: the tag's address",
         {tagged(0xFF, 9), tagged(0xFF, 9)},
         0,
         true,
         {{0x01, 'I', 0x01, 0x00, 0x4A}, {0x01, 'I', 0x02, 0x00, 0x09, 0x54}},
         std::nullopt},
        {"another board answered",
         {tagged(0xFF, 5), kSilence, kSilence, kSilence},
         3,
         false,
         {{0x01, 'I', 0x01, 0x00, 0x4A},
          {0x01, 'I', 0x02, 0x00, 0x03, 0x4E},
          {0x01, 'I', 0x02, 0x00, 0x03, 0x4E},
          {0x01, 'I', 0x02, 0x00, 0x03, 0x4E}},
         5},
        {"a tag without the bit",
         {tagged(0x7F, 0)},
         3,
         true,
         {{0x01, 'I', 0x01, 0x00, 0x4A}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkFixture f(c.replies);
        const IdentifyResult result = f.link.Identify({.address = c.address});
        const std::optional<BootloaderIdentity>& identity = result.identity;
        EXPECT_EQ(identity.has_value(), c.identified);
        EXPECT_EQ(f.port.frames, c.frames);
        EXPECT_EQ(result.sessionRefusedBy, c.refusedBy);
    }
}

// The question before a wake-up on a shared line: one plain 'I'; an application's own output
// is no answer, the start of a frame is.
TEST(BootloaderProbe, OneIdentifyTellsWhetherABootloaderIsAwake) {
    const struct {
        const char* what;
        Bytes reply;
        bool heard;
        bool identity;
    } cases[] = {
        {"silence", kSilence, false, false},
        {"an application's text", {'h', 'e', 'l', 'l', 'o'}, false, false},
        {"an answer to 'I'", Reply('i', {0x62, 0xC8, 0x00}), true, true},
        {"a garbled answer", {0x01, 0x69, 0x03, 0x62, 0xC8}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkFixture f({c.reply});
        const CBootloaderLink::AwakeProbe probe = f.link.ProbeAwake(50, false);
        EXPECT_EQ(probe.heard, c.heard);
        EXPECT_EQ(probe.identity.has_value(), c.identity);
        EXPECT_EQ(f.port.Codes(), "I");
    }
}

TEST(BootloaderIdentify, ShortReplyUsesWhatTheDataAreaHolds) {
    LinkFixture f({Reply('i', {0x91, 0x2C, 0x01}), Reply('i', {0x62})});
    ASSERT_TRUE(f.link.Identify({}));
    const std::optional<BootloaderIdentity> identity = f.link.Identify({}).identity;
    ASSERT_TRUE(identity);
    EXPECT_STREQ(identity->device->name, "mega8");
    EXPECT_EQ(identity->version, 300);
    EXPECT_EQ(f.link.PageSize(), 64);
}

TEST(BootloaderIdentify, GivesUpAfterThreeTriesAndKeepsThePageSize) {
    LinkFixture f({Reply('i', {0x91}), kAck, kAck, kAck});
    ASSERT_TRUE(f.link.Identify({}));
    EXPECT_FALSE(f.link.Identify({.encrypted = true}));
    EXPECT_EQ(f.port.Codes(), "IIII");
    EXPECT_EQ(f.link.PageSize(), 128);
    // Every try carries the encryption flag the request gave.
    EXPECT_EQ(f.port.frames[0][3], 0x00);
    EXPECT_EQ(f.port.frames[1][3], 0x01);
    EXPECT_EQ(f.port.frames[2][3], 0x01);
    EXPECT_EQ(f.port.frames[3][3], 0x01);
}

TEST(BootloaderWritePage, RetryPolicy) {
    const Bytes badSum = {0x01, 0x33, 0x00, 0x00};
    const Bytes cutShort = {0x01, 0x33};
    // Uncertain: the ACK answered a '4', so the page's own reply never came through clean and
    // the bootloader may have repeated the previous page's ACK for a page it never received
    // (whatever stood in the reply's place may have been stray bytes on the line); or the ACK
    // answered a 'P' sent again after a '4' drew a NAK while an earlier 'P' may have been
    // written, so the NAK may have refused a damaged '4' and this copy is a second one.
    const struct {
        const char* name;
        std::vector<Bytes> replies;
        const char* frames;
        bool result;
        bool uncertain;
    } cases[] = {
        {"accepted", {kAck}, "P", true, false},
        {"four refusals", {kNak, kNak, kNak, kNak}, "PPPP", false, false},
        {"silence", {}, "P444", false, false},
        {"lost, then accepted after a follow-up", {kSilence, kAck}, "P4", true, true},
        {"lost twice, then accepted", {kSilence, kSilence, kAck}, "P44", true, true},
        {"lost, refused, accepted", {kSilence, kNak, kAck}, "P4P", true, true},
        {"bad sum, refused, accepted", {badSum, kNak, kAck}, "P4P", true, true},
        {"refused, accepted", {kNak, kAck}, "PP", true, false},
        {"refused, lost, accepted after a follow-up", {kNak, kSilence, kAck}, "PP4", true, true},
        {"bad sum, then accepted", {badSum, kAck}, "P4", true, true},
        {"cut short, then accepted", {cutShort, kAck}, "P4", true, true},
        {"a stray start byte, then accepted", {{0x01}, kAck}, "P4", true, true},
        {"a stray NAK with a bad sum, then accepted",
         {{0x01, 0x34, 0x00, 0x00}, kAck},
         "P4",
         true,
         true},
        {"unexpected code, then accepted", {Reply('x'), kAck}, "P4", true, true},
        {"identify reply is no answer",
         {Reply('i', {0x62}), kSilence, kSilence, kAck},
         "P444",
         true,
         true},
        {"three refusals then accepted", {kNak, kNak, kNak, kAck}, "PPPP", true, false},
    };
    for (const auto& c : cases) {
        LinkFixture f(c.replies);
        Bytes page(64);
        for (size_t i = 0; i < page.size(); ++i) {
            page[i] = static_cast<uint8_t>(i * 3);
        }
        const PageResult result = f.link.WritePage(page.data());
        EXPECT_EQ(result.ok, c.result) << c.name;
        EXPECT_EQ(f.port.Codes(), c.frames) << c.name;
        EXPECT_EQ(result.uncertain, c.uncertain) << c.name;
        // Every page frame carries the page untouched, also after follow-ups went out.
        for (const Bytes& frame : f.port.frames) {
            if (frame[1] == 'P') {
                EXPECT_TRUE(std::equal(page.begin(), page.end(), frame.begin() + 3)) << c.name;
            }
        }
    }
}

TEST(BootloaderJump, RefusalCountsAsAFailedTry) {
    const struct {
        std::vector<Bytes> replies;
        const char* frames;
        bool result;
    } cases[] = {
        {{kAck}, "J", true},
        {{kNak, kSilence, kAck}, "JJJ", true},
        {{kNak, kNak, kNak}, "JJJ", false},
    };
    for (const auto& c : cases) {
        LinkFixture f(c.replies);
        EXPECT_EQ(f.link.JumpToApplication().ok, c.result) << c.frames;
        EXPECT_EQ(f.port.Codes(), c.frames);
    }
}

TEST(BootloaderWritePage, EachPageStartsCertain) {
    LinkFixture f({kSilence, kAck, kAck});
    const Bytes page(64, 0);
    const PageResult first = f.link.WritePage(page.data());
    ASSERT_TRUE(first);
    ASSERT_TRUE(first.uncertain);
    const PageResult second = f.link.WritePage(page.data());
    ASSERT_TRUE(second);
    EXPECT_FALSE(second.uncertain);
}

// A stop request ends a sequence before its next frame: the exchange in progress finishes,
// nothing more goes out.
TEST(BootloaderLink, StopRequestEndsASequenceBeforeItsNextFrame) {
    const Bytes page(64, 0);
    const struct {
        const char* name;
        std::function<bool(CBootloaderLink&)> run;
        const char* frames;
    } cases[] = {
        {"identify", [](CBootloaderLink& link) { return link.Identify({}).ok; }, "I"},
        {"page", [&page](CBootloaderLink& link) { return link.WritePage(page.data()).ok; }, "P"},
        {"jump", [](CBootloaderLink& link) { return link.JumpToApplication().ok; }, "J"},
    };
    for (const auto& c : cases) {
        LinkFixture f({kSilence, kAck, kAck});
        bool stop = false;
        f.link.OnTxActivity = [&stop] { stop = true; };  // asked just as the first frame leaves
        f.link.OnQueryStop = [&stop] { return stop; };
        EXPECT_FALSE(c.run(f.link)) << c.name;
        EXPECT_EQ(f.port.Codes(), c.frames) << c.name;
    }
}

// A line that stops taking data ends each sequence at the first byte it refuses: no further
// byte of that frame, and no further try, each of which would wait out the write limit.
TEST(BootloaderLink, AFailedWriteEndsTheSequenceAtOnce) {
    const Bytes page(64, 0);
    const struct {
        const char* name;
        size_t writable;
        std::function<bool(CBootloaderLink&)> run;
        size_t written;
    } cases[] = {
        {"wake-up", 3, [](CBootloaderLink& link) { return link.WakeTarget(9600, 0).sent; }, 3},
        {"identify", 2, [](CBootloaderLink& link) { return link.Identify({}).ok; }, 2},
        {"identify, second try", 7, [](CBootloaderLink& link) { return link.Identify({}).ok; }, 7},
        {"page", 40, [&page](CBootloaderLink& link) { return link.WritePage(page.data()).ok; }, 40},
        {"page, at its checksum", 67,
         [&page](CBootloaderLink& link) { return link.WritePage(page.data()).ok; }, 67},
        {"follow-up", 70, [&page](CBootloaderLink& link) { return link.WritePage(page.data()).ok; },
         70},
        {"jump", 1, [](CBootloaderLink& link) { return link.JumpToApplication().ok; }, 1},
    };
    for (const auto& c : cases) {
        LinkFixture f;  // a silent target: every try would otherwise be made
        f.port.writableBytes = c.writable;
        EXPECT_FALSE(c.run(f.link)) << c.name;
        EXPECT_EQ(f.port.written.size(), c.written) << c.name;
        EXPECT_EQ(f.port.refusedWrites, 1) << c.name;
    }
    LinkFixture f;
    f.port.writableBytes = 2;
    const IdentifyResult unsent = f.link.Identify({});
    EXPECT_FALSE(unsent);
    EXPECT_TRUE(unsent.unsent);
    EXPECT_FALSE(unsent.refused);
}

TEST(BootloaderIdentify, ARefusalIsAnAnswer) {
    LinkFixture refused({kNak, kSilence, kNak});
    const IdentifyResult refusal = refused.link.Identify({});
    EXPECT_FALSE(refusal);
    EXPECT_TRUE(refusal.refused);
    EXPECT_FALSE(refusal.unsent);
    LinkFixture silent;
    const IdentifyResult silence = silent.link.Identify({});
    EXPECT_FALSE(silence);
    EXPECT_FALSE(silence.refused);
}

TEST(BootloaderLink, ClosedPortFailsEveryExchangeAtOnce) {
    LinkFixture f({kAck, kAck, kAck, kAck});
    f.port.Close();
    const Bytes page(64, 0);
    EXPECT_FALSE(f.link.Identify({}));
    EXPECT_FALSE(f.link.WritePage(page.data()));
    EXPECT_FALSE(f.link.JumpToApplication());
}

}  // namespace

namespace {

// An `r` reply: the page number, then the page.
Bytes PageReply(uint16_t number, const Bytes& page) {
    Bytes data = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8)};
    data.insert(data.end(), page.begin(), page.end());
    return Reply('r', data);
}

}  // namespace

// 'R' takes only the whole page it asked for; each other answer asks again, up to three
// frames. The page is far longer than the 20 bytes every other reply is kept in.
TEST(BootloaderReadPage, TakesOnlyTheWholePageItAskedFor) {
    Bytes page(64);
    for (size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<uint8_t>(0xA0 + i);
    }
    Bytes damaged = PageReply(5, page);
    damaged.back() ^= 0xFF;
    const Bytes shortPage = Reply('r', {5, 0, 1, 2, 3});
    const struct {
        const char* what;
        std::vector<Bytes> replies;
        bool read;
        size_t frames;
    } cases[] = {
        {"clean", {PageReply(5, page)}, true, 1},
        {"after a NAK", {kNak, PageReply(5, page)}, true, 2},
        {"after silence and a damaged reply", {kSilence, damaged, PageReply(5, page)}, true, 3},
        {"after another page's and a short one",
         {PageReply(6, page), shortPage, PageReply(5, page)},
         true,
         3},
        {"never", {kNak, kNak, kNak, PageReply(5, page)}, false, 3},
    };
    for (const auto& c : cases) {
        LinkFixture f(c.replies);
        Bytes got(64, 0);
        EXPECT_EQ(f.link.ReadPageAt(5, got.data()).ok, c.read) << c.what;
        EXPECT_EQ(f.port.frames.size(), c.frames) << c.what;
        EXPECT_EQ(f.port.frames[0], (Bytes{0x01, 'R', 2, 5, 0, 'R' + 2 + 5})) << c.what;
        if (c.read) {
            EXPECT_EQ(got, page) << c.what;
        }
    }
}

TEST(BootloaderSetAddress, SendsTheAddressUntilItIsAcknowledged) {
    const struct {
        std::vector<Bytes> replies;
        bool stored;
        std::string codes;
    } cases[] = {
        {{kAck}, true, "A"},
        {{kSilence, kAck}, true, "AA"},
        {{kNak, kNak, kNak, kAck}, false, "AAA"},
    };
    for (const auto& c : cases) {
        LinkFixture f(c.replies);
        EXPECT_EQ(f.link.SetBoardAddress(200).ok, c.stored) << c.codes;
        EXPECT_EQ(f.port.Codes(), c.codes);
        EXPECT_EQ(f.port.frames[0],
                  (Bytes{0x01, 'A', 1, 200, static_cast<uint8_t>('A' + 1 + 200)}));
    }
}
