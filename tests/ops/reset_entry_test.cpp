// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "link/scripted_port.h"
#include "ops/operation_ui.h"
#include "ops/reset_entry.h"
#include "recording_ui.h"
#include "support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

const Bytes kInfo = Reply('i', {0x62, 0x66, 0x00});
const Bytes kSilence = {};

// A scripted far end that also notes when a modem line was pulsed: after how many frames.
class PulsedPort : public ScriptedPort {
public:
    using ScriptedPort::ScriptedPort;
    PortResult PulseModemLine(ModemLine line, int milliseconds) override {
        pulses.push_back({line, milliseconds, frames.size()});
        return {};
    }

    struct Pulse {
        ModemLine line;
        int milliseconds;
        size_t framesBefore;
    };
    std::vector<Pulse> pulses;
};

struct ScriptedEntry {
    explicit ScriptedEntry(std::vector<Bytes> replies) : port(std::move(replies)) {}
    bool Enter(const ResetEntry& entry) {
        ui.entry = entry;
        return EnterBootloaderByReset(port, link, ui, false).ok;
    }

    PulsedPort port;
    CBootloaderLink link{port};
    RecordingUi ui;
};

TEST(ResetEntry, AsksWithIUntilTheBootloaderAnswers) {
    const struct {
        const char* name;
        ResetEntry entry;
        size_t pulses;
        std::vector<std::string> notices;
    } cases[] = {
        {"reset by hand",
         {ResetLine::None, 10},
         0,
         {"press reset now: waiting 10 s for the bootloader"}},
        {"DTR wired to the reset", {ResetLine::Dtr, 0}, 1, {}},
        {"RTS, and a hand ready too",
         {ResetLine::Rts, 3},
         1,
         {"press reset now: waiting 3 s for the bootloader"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The application ignores the first frames; the bootloader, once reset, answers.
        ScriptedEntry run({kSilence, kSilence, kSilence, kInfo});
        EXPECT_TRUE(run.Enter(c.entry));
        EXPECT_EQ(run.port.Codes(), "IIII");
        EXPECT_EQ(run.ui.notices, c.notices);
        ASSERT_EQ(run.port.pulses.size(), c.pulses);
        if (c.pulses > 0) {
            const ModemLine line = c.entry.line == ResetLine::Dtr ? ModemLine::Dtr : ModemLine::Rts;
            EXPECT_EQ(run.port.pulses[0].line, line);
            EXPECT_EQ(run.port.pulses[0].milliseconds, kResetPulseMs);
            EXPECT_EQ(run.port.pulses[0].framesBefore, 0u) << "the pulse comes before any 'I'";
        }
    }
}

TEST(ResetEntry, NothingAskedSendsNothing) {
    ScriptedEntry run({kInfo});
    EXPECT_TRUE(run.Enter({}));
    EXPECT_TRUE(run.port.written.empty());
    EXPECT_TRUE(run.port.pulses.empty());
    EXPECT_TRUE(run.ui.notices.empty());
}

TEST(ResetEntry, AStopEndsTheWaitAtOnce) {
    ScriptedEntry run({});
    run.ui.stopAfter = 3;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(run.Enter({ResetLine::None, 3600}));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(run.port.Codes(), "IIII") << "the first asks whether the wake-up worked";
}

// The wake-up put the bootloader there already: the first 'I' is answered and nobody is asked
// to press reset.
TEST(ResetEntry, ABootloaderThatIsThereAlreadyAsksForNoPress) {
    for (const ResetEntry& entry :
         {ResetEntry{ResetLine::None, 10}, ResetEntry{ResetLine::Dtr, 5}}) {
        ScriptedEntry run({kInfo});
        EXPECT_TRUE(run.Enter(entry));
        EXPECT_EQ(run.port.Codes(), "I");
        EXPECT_TRUE(run.ui.notices.empty());
    }
}

// Reads every byte the host wrote to the pty within `seconds`, as the far end.
Bytes Drain(int master, int milliseconds) {
    Bytes bytes;
    uint8_t buffer[256];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, milliseconds) > 0) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// A pseudo-terminal has no modem lines: the pulse is reported, never pretended, and no 'I'
// follows it.
TEST(ResetEntry, APulseOnAPortWithoutTheLineIsAFailureThatNamesIt) {
    for (const ResetLine line : {ResetLine::Dtr, ResetLine::Rts}) {
        const char* name = line == ResetLine::Dtr ? "DTR" : "RTS";
        SCOPED_TRACE(name);
        PtyPair pty;
        CSerialPort port;
        ASSERT_TRUE(port.Open(pty.SlavePath()));
        CBootloaderLink link(port);
        RecordingUi ui;
        ui.entry = {line, 0};

        EXPECT_FALSE(EnterBootloaderByReset(port, link, ui, false));
        EXPECT_EQ(port.LastError(), std::string("cannot pulse ") + name + " on " + pty.SlavePath() +
                                        ": Inappropriate ioctl for device");
        EXPECT_TRUE(Drain(pty.Master(), 50).empty());
        port.Close();
    }
}

// Nobody answers: an 'I' every few tens of ms for the whole wait, then it gives up.
TEST(ResetEntry, ASilentLineIsAskedOftenAndOnlyForTheWait) {
    PtyPair pty;
    CSerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Configure(TargetLine(9600)));
    CBootloaderLink link(port);
    RecordingUi ui;
    ui.entry = {ResetLine::None, 1};

    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(EnterBootloaderByReset(port, link, ui, false));
    const std::chrono::duration<double> waited = Clock::now() - start;
    EXPECT_GE(waited.count(), 1.0);
    EXPECT_LT(waited.count(), 3.0);
    const Bytes sent = Drain(pty.Master(), 50);
    const Bytes frame = {0x01, 'I', 0x01, 0x00, 'J'};
    size_t frames = 0;
    for (auto at = sent.begin();
         (at = std::search(at, sent.end(), frame.begin(), frame.end())) != sent.end();
         at += static_cast<long>(frame.size())) {
        ++frames;
    }
    EXPECT_EQ(sent.size(), frames * frame.size()) << "nothing but 'I' frames";
    // 1 s at one 'I' per reply wait and frame; a loaded machine may do a few fewer.
    EXPECT_GE(frames, 5u);
    EXPECT_LE(frames, 1000u / kResetPollReplyMs + 1);
    port.Close();
}

}  // namespace
