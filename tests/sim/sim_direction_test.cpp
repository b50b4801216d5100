// SPDX-License-Identifier: MIT
// The host's RS-485 adapter without automatic direction switching, as the virtual target
// plays it (--direction): what the host sends with its transmitter off never reaches the bus,
// and what the target sends while the host still drives the bus collides.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "host_line.h"
#include "support/direction_sender.h"
#include "support/hex_records.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

using std::chrono::milliseconds;

// The target answers this long after a frame, so that a host that lowers its transmitter a
// little after its last byte (a pty cannot tell it when that byte has left) is done in time.
constexpr char kTurnaroundMs[] = "100";
// The host's margin past its frame's time on the wire before it switches to receive.
constexpr milliseconds kDrainMargin(30);
constexpr milliseconds kQuietAfterReply(400);

milliseconds WireTime(const Bytes& bytes) {
    return milliseconds(bytes.size() * 10 * 1000 / 9600 + 1);
}

// How the host handles its direction line around what it sends.
using Sending = std::function<void(HostLine&, const DirectionSender&, const Bytes&)>;

void Untouched(HostLine& line, const DirectionSender&, const Bytes& bytes) {
    line.Write(bytes);
}

// Transmitter on (RTS at `transmit`) for each frame, off again once it has left.
Sending AroundEachFrame(bool transmit) {
    return [transmit](HostLine& line, const DirectionSender& direction, const Bytes& bytes) {
        direction.Set("rts", transmit);
        line.Write(bytes);
        std::this_thread::sleep_for(WireTime(bytes) + kDrainMargin);
        direction.Set("rts", !transmit);
    };
}

void KeptOn(HostLine& line, const DirectionSender& direction, const Bytes& bytes) {
    direction.Set("rts", true);
    line.Write(bytes);
}

Sending KernelMode(bool rtsOnSend, unsigned delayAfterUs) {
    return [=](HostLine& line, const DirectionSender& direction, const Bytes& bytes) {
        direction.KernelMode(rtsOnSend, !rtsOnSend, delayAfterUs);
        line.Write(bytes);
    };
}

TEST(DirectionLine, WhatReachesTheBusAndWhatCollides) {
    const Bytes identify = Frame(frame::kIdentify, {0});
    const struct {
        const char* name;
        std::vector<std::string> target;  // beside --direction-socket
        Sending sending;
        bool answered;
        const char* logged;  // an event the target logs, or none
    } cases[] = {
        {"the transmitter never switched on", {"--direction", "rts"}, Untouched, false,
         "line host not driven"},
        {"RTS raised for each frame", {"--direction", "rts"}, AroundEachFrame(true), true,
         nullptr},
        {"RTS lowered for each frame, the adapter on while it is low",
         {"--direction", "rts-low"}, AroundEachFrame(false), true, nullptr},
        {"the polarity the wrong way round", {"--direction", "rts-low"}, AroundEachFrame(true),
         false, "line host not driven"},
        {"DTR wired, RTS switched", {"--direction", "dtr"}, AroundEachFrame(true), false,
         "line host not driven"},
        {"the transmitter left on: the reply collides", {"--direction", "rts"}, KeptOn, false,
         "line target collision"},
        {"the kernel's RS-485 mode", {"--direction", "rts"}, KernelMode(true, 0), true, nullptr},
        {"the kernel's RS-485 mode, RTS low on send", {"--direction", "rts-low"},
         KernelMode(false, 0), true, nullptr},
        {"the kernel's delay after send past the turnaround", {"--direction", "rts"},
         KernelMode(true, 300'000), false, "line target collision"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::vector<std::string> args = c.target;
        args.insert(args.end(), {"--direction-socket", dir.Path("direction"), "--real-time",
                                 "--reply-latency", kTurnaroundMs});
        VirtualTarget target(args);
        const DirectionSender direction(dir.Path("direction"));
        HostLine line(target.Device());
        c.sending(line, direction, WakeKeyword());
        std::this_thread::sleep_for(milliseconds(20));
        c.sending(line, direction, identify);
        const Bytes reply = line.Read(SIZE_MAX, kQuietAfterReply);
        EXPECT_EQ(reply.size() > 1 && reply[1] == REPLY_INFO, c.answered) << HexText(reply);
        line.Close();
        target.Stop();
        if (c.logged != nullptr) {
            EXPECT_TRUE(HasLine(target.LogLines(), c.logged));
        }
    }
}

// A half-duplex adapter that hears its own bytes hears the collision too: its frame comes back
// as sent, and the reply that met its transmitter comes back changed.
TEST(DirectionLine, AnEchoingAdapterHearsTheCollision) {
    ScratchDir dir;
    VirtualTarget target({"--direction", "rts", "--direction-socket", dir.Path("direction"),
                          "--echo", "--real-time", "--reply-latency", kTurnaroundMs});
    const DirectionSender direction(dir.Path("direction"));
    HostLine line(target.Device());
    KeptOn(line, direction, WakeKeyword());
    std::this_thread::sleep_for(milliseconds(20));
    const Bytes identify = Frame(frame::kIdentify, {0});
    line.Write(identify);
    const Bytes heard = line.Read(SIZE_MAX, kQuietAfterReply);
    const Bytes wake = WakeKeyword();
    ASSERT_GT(heard.size(), wake.size() + identify.size()) << HexText(heard);
    EXPECT_EQ(Bytes(heard.begin(), heard.begin() + static_cast<long>(wake.size())), wake);
    const auto reply = heard.begin() + static_cast<long>(wake.size() + identify.size());
    EXPECT_EQ(Bytes(heard.begin() + static_cast<long>(wake.size()), reply), identify);
    EXPECT_EQ(*reply, static_cast<uint8_t>(frame::kStart ^ 0xFF)) << HexText(heard);
}

}  // namespace
