// SPDX-License-Identifier: MIT
// The simulated chip behind a half-duplex RS-485 adapter: the adapter's echo of every byte the
// host sends, ahead of the bootloader's reply (--echo), and a transmitter that the host
// switches (--direction): bytes sent with it off never reach the chip, and the chip's reply
// collides while it is on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "bootloader_frames.h"
#include "support/direction_sender.h"
#include "support/hex_records.h"
#include "support/recorded_lines.h"

namespace {

using namespace std::chrono_literals;

Bytes Changed(Bytes bytes) {
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(byte ^ 0xFF);
    }
    return bytes;
}

Bytes Joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(HalfDuplexChip, EchoDirectionAndCollision) {
    const ChipCase& chip = Chip("atmega32");
    const Bytes identify = Identify();
    Bytes collided = identify;
    collided[2] = static_cast<uint8_t>(collided[2] ^ 0xFF);
    using Switching = std::function<void(const DirectionSender&)>;
    const Switching none = [](const DirectionSender&) {};
    const Switching kernelMode = [](const DirectionSender& d) { d.KernelMode(true, false, 0); };
    const Switching keptOn = [](const DirectionSender& d) { d.Set("rts", true); };
    const struct {
        const char* name;
        std::vector<std::string> options;  // beside --direction-socket where --direction is
        Switching switching;
        Bytes heard;
        const char* logged;  // a line of the chip's log, or none
    } cases[] = {
        {"the echo, then the reply", {"--echo"}, none, Joined(identify, InfoReply(chip)), nullptr},
        {"the echo of the third byte changed", {"--echo", "--echo-collision", "3"}, none,
         Joined(collided, InfoReply(chip)), nullptr},
        {"the transmitter never on", {"--direction", "rts"}, none, {},
         "line lost 5 bytes from the host: the host's transmitter was off"},
        {"the kernel's RS-485 mode", {"--direction", "rts"}, kernelMode, InfoReply(chip),
         nullptr},
        {"the kernel's RS-485 mode, echoed", {"--direction", "rts", "--echo"}, kernelMode,
         Joined(identify, InfoReply(chip)), nullptr},
        {"the transmitter left on", {"--direction", "rts"}, keptOn, {}, "line chip collision"},
        {"the transmitter left on, echoed", {"--direction", "rts", "--echo"}, keptOn,
         Joined(identify, Changed(InfoReply(chip))), "line chip collision"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::vector<std::string> options = c.options;
        if (std::find(options.begin(), options.end(), "--direction") != options.end()) {
            options.insert(options.end(), {"--direction-socket", dir.Path("direction")});
        }
        SimulatedTarget target(chip, TargetSetup().With(options));
        const DirectionSender direction(dir.Path("direction"));
        HostLine line(target.Device());
        c.switching(direction);
        line.Write(identify);
        EXPECT_EQ(HexText(line.Read(SIZE_MAX, 300ms)), HexText(c.heard));
        line.Close();
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        if (c.logged != nullptr) {
            EXPECT_TRUE(HasLine(target.LogLines(), c.logged));
        }
    }
}

}  // namespace
