// SPDX-License-Identifier: MIT
// The echo layer against a line whose bytes the test releases: what the reader gets, and
// what it decides of the line, from what came back after sending.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "link/echo_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes to read come only once released: a read finds the line as far as the far end has
// sent. Nothing waits; a waiting read on an empty line is a time-out at once.
class ReleasedLine final : public LineDevice {
public:
    explicit ReleasedLine(std::deque<uint8_t>* incoming) : m_incoming(*incoming) {}
    std::string LowLatency() const override { return ""; }
    std::string LostHint() const override { return ""; }
    bool CheckSerialLine(PortFailure*) override { return true; }
    bool ApplyLineSettings(const LineSettings&, PortFailure*) override { return true; }
    bool ApplyReadWait(ReadWait, PortFailure*) override { return true; }
    bool Write(std::span<const uint8_t> bytes, size_t* taken, PortFailure*) override {
        *taken = bytes.size();
        return true;
    }
    bool ReadByte(uint8_t* byte, ReadWait, PortFailure*) override {
        if (m_incoming.empty()) {
            return false;
        }
        *byte = m_incoming.front();
        m_incoming.pop_front();
        return true;
    }
    bool SetModemLine(ModemLine, bool, PortFailure*) override { return true; }

private:
    std::deque<uint8_t>& m_incoming;
};

const Bytes kFrame = {0x01, 0x49, 0x00, 0x49};
const Bytes kReply = {0x01, 0x69, 0x03, 0x62, 0x66, 0x00, 0x34};
const ReadWait kWaiting{1000};

struct Exchange {
    std::deque<uint8_t> incoming;
    std::unique_ptr<LineDevice> line;

    explicit Exchange(EchoMode mode)
        : line(WithEchoCheck(std::make_unique<ReleasedLine>(&incoming), mode)) {}

    void Send(const Bytes& bytes) {
        PortFailure failure;
        size_t taken = 0;
        ASSERT_TRUE(line->Write(bytes, &taken, &failure));
    }
    void Arrive(const Bytes& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }
    // Everything a waiting reader gets, and the failure that ended it ("" for a time-out).
    Bytes ReadAll(std::string* failed = nullptr) {
        Bytes got;
        uint8_t byte = 0;
        PortFailure failure;
        while (line->ReadByte(&byte, kWaiting, &failure)) {
            got.push_back(byte);
        }
        if (failed != nullptr) {
            *failed = failure.reason;
        }
        return got;
    }
};

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EchoCheck, AFullDuplexReplyThatStartsLikeTheFrameReachesTheReaderWhole) {
    Exchange line(EchoMode::Detect);
    line.Send(kFrame);
    line.Arrive(kReply);
    EXPECT_EQ(line.ReadAll(), kReply);
    EXPECT_FALSE(line.line->HearsItsOwnBytes());
    // Decided: the next frame's reply is passed on as it comes.
    line.Send(kFrame);
    line.Arrive(kFrame);
    EXPECT_EQ(line.ReadAll(), kFrame);
}

TEST(EchoCheck, TheEchoIsFoundOutAndTakenAwayBeforeEachReply) {
    Exchange line(EchoMode::Detect);
    line.Send(kFrame);
    // A read at once right after sending finds nothing yet and decides nothing.
    uint8_t byte = 0;
    PortFailure failure;
    EXPECT_FALSE(line.line->ReadByte(&byte, kReadAtOnce, &failure));
    line.Arrive(Joined(kFrame, kReply));
    EXPECT_EQ(line.ReadAll(), kReply);
    EXPECT_TRUE(line.line->HearsItsOwnBytes());
    EXPECT_FALSE(line.line->TakeNotes().empty());
    line.Send(kFrame);
    line.Arrive(Joined(kFrame, kReply));
    EXPECT_EQ(line.ReadAll(), kReply);
}

// An application that echoes what it is sent hands the wake-up back on a line that has no
// echo: found as the rate changes, that is no echo yet, and the bootloader's reply to the
// first frame, which does not echo, reaches the reader whole. A half-duplex line's echo of
// the wake-up, and of the frame after it, is checked as before. Either echo of the wake-up
// may come only after the rate changed (a USB adapter's latency timer, a loaded host): it is
// then taken away ahead of the frame's, and decides nothing by itself.
TEST(EchoCheck, AWakeUpHandedBackIsAnEchoOnlyWhenTheFirstFrameComesBackToo) {
    const Bytes wakeUp = {0x1B, 0x75, 0x30, 0x30, 0x37};
    const LineSettings bootloaderRate{};
    for (const bool late : {false, true}) {
        for (const bool halfDuplex : {false, true}) {
            SCOPED_TRACE(std::string(halfDuplex ? "half duplex" : "an echoing application") +
                         (late ? ", the wake-up's echo late" : ""));
            Exchange line(EchoMode::Detect);
            line.Send(wakeUp);
            if (!late) {
                line.Arrive(wakeUp);
            }
            PortFailure failure;
            ASSERT_TRUE(line.line->ApplyLineSettings(bootloaderRate, &failure));
            line.Send(kFrame);
            if (late) {
                line.Arrive(wakeUp);
            }
            line.Arrive(halfDuplex ? Joined(kFrame, kReply) : kReply);
            std::string failed;
            EXPECT_EQ(line.ReadAll(&failed), kReply) << failed;
            EXPECT_EQ(line.line->HearsItsOwnBytes(), halfDuplex);
            line.Send(kFrame);
            line.Arrive(halfDuplex ? Joined(kFrame, kReply) : kReply);
            EXPECT_EQ(line.ReadAll(&failed), kReply) << failed;
        }
    }
}

TEST(EchoCheck, AnEchoThatComesBackChangedOrNotAtAllFailsTheRead) {
    const struct {
        const char* name;
        EchoMode mode;
        Bytes echo;  // after the frame's first echo, which comes back whole
        const char* reason;
    } cases[] = {
        {"changed, found out", EchoMode::Detect, {0x01, 0x49, 0x10, 0x49},
         "collision on the bus: byte 3 of 4 sent went out as 0x00 and came back as 0x10"},
        {"changed, --echo", EchoMode::On, {0x01, 0x40}, "collision on the bus: byte 2 of 4"},
        {"cut short", EchoMode::On, {0x01, 0x49}, "did not come back (2 of 4 did)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange line(c.mode);
        line.Send(kFrame);
        line.Arrive(Joined(kFrame, kReply));
        EXPECT_EQ(line.ReadAll(), kReply);
        line.Send(kFrame);
        line.Arrive(c.echo);
        std::string failed;
        EXPECT_TRUE(line.ReadAll(&failed).empty());
        EXPECT_NE(failed.find(c.reason), std::string::npos) << failed;
    }
}

TEST(EchoCheck, EchoToldOfOnALineWithoutOneSaysSo) {
    for (const Bytes& heard : {Bytes{}, kReply}) {
        Exchange line(EchoMode::On);
        line.Send(kFrame);
        line.Arrive(heard);
        std::string failed;
        line.ReadAll(&failed);
        EXPECT_NE(failed.find("the line hands back no echo"), std::string::npos) << failed;
    }
}

}  // namespace
