// SPDX-License-Identifier: MIT
// The simulated chip itself: what it refuses to start with, the line's pace and rates, and
// the UART settings it reads out of the firmware's register writes.
#include <gtest/gtest.h>

#include <chrono>

#include "chip_cases.h"
#include "host_line.h"
#include "simulated_target.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "uart_format.h"

namespace {

using namespace std::chrono_literals;

TEST(SimulatedChip, RefusesWhatItCannotRunWithAReason) {
    const ChipCase& chip = Chip("atmega8");
    ScratchDir dir;
    const std::string bootloader = firmware_paths::Bootloader(chip);
    const std::string application = firmware_paths::Example(chip, 9600);
    const std::string damaged = dir.Write("damaged.hex", ":0400000012345678AA\n:00000001FF\n");
    const std::string bigEeprom = dir.Write("eeprom.bin", Bytes(chip.eepromBytes + 1, 0));
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--firmware", bootloader}, "--mcu is required"},
        {{"--mcu", "atmega128", "--firmware", bootloader},
         "one of atmega8, atmega8515, atmega8535, atmega16, atmega32"},
        {{"--mcu", "atmega8"}, "--firmware is required"},
        {{"--mcu", "atmega8", "--firmware", dir.Path("missing.hex")},
         "missing.hex: No such file or directory"},
        {{"--mcu", "atmega8", "--firmware", damaged}, "damaged.hex:1:"},
        {{"--mcu", "atmega8", "--firmware", application},
         "does not start where a boot section of the atmega8 starts"},
        {{"--mcu", "atmega32", "--firmware", bootloader},
         "does not start where a boot section of the atmega32 starts"},
        {{"--mcu", "atmega8", "--firmware", bootloader, "--app", bootloader},
         "runs past 0x1C00, where the bootloader starts"},
        {{"--mcu", "atmega8", "--firmware", bootloader, "--eeprom", bigEeprom},
         "larger than 512 bytes"},
        {{"--mcu", "atmega8", "--firmware", bootloader, "--clock", "100"}, "--clock"},
    };
    for (const auto& refused : cases) {
        std::vector<std::string> argv = refused.args;
        argv.insert(argv.begin(), firmware_paths::AvrExe());
        const ProcessResult run = RunProcess(argv, 10);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(refused.args);
        EXPECT_NE(run.err.find(refused.says), std::string::npos)
            << testing::PrintToString(refused.args) << ": " << run.err;
        EXPECT_EQ(run.out, "") << "printed a pty it never served";
    }
}

// The identify exchange is 21 bytes on the line: at 9600 baud it cannot take less than
// 21.9 ms, however fast the machine.
TEST(SimulatedChip, BytesTakeTheirTimeOnTheLine) {
    const ChipCase& chip = Chip("atmega8");
    SimulatedTarget target(chip);
    HostLine line(target.Device());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(line.Exchange(Frame(frame::kIdentify, {0}), 16).size(), 16u);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 21ms);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

TEST(SimulatedChip, BytesAtARateTheUartIsNotSetToAreLostAndLogged) {
    const ChipCase& chip = Chip("atmega8");
    SimulatedTarget target(chip, TargetSetup().WithApp(firmware_paths::Example(chip, 115200)));
    ASSERT_TRUE(target.WaitForLogLine(GreetingLine(chip, 115200, 0), 5s));
    HostLine line(target.Device(), 9600);
    line.Write(WakeKeyword());
    // The host set 9600 just before: a byte on its way then may have had the old rate too.
    EXPECT_TRUE(target.WaitForLogText("from the host: sent at 9600", 2s));
    EXPECT_TRUE(target.WaitForLogText("baud, the UART listens at 115200 8N1", 2s));
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_FALSE(HasLine(target.LogLines(), "uart off")) << "the application took the wake-up";
}

// While the bootloader streams its debug block it reads nothing: of a frame sent meanwhile,
// the chip's receive buffer keeps three bytes and the rest overrun.
TEST(SimulatedChip, BytesTheFirmwareDoesNotReadInTimeOverrun) {
    const ChipCase& chip = Chip("atmega8");
    SimulatedTarget target(chip);
    HostLine line(target.Device());
    line.Write({0x01, 0x2B, 0x00, 0x00, 0x42});
    line.Write(Frame(frame::kIdentify, {0}));
    EXPECT_EQ(line.Read(16 + chip.eepromBytes).size(), 16 + chip.eepromBytes);
    EXPECT_TRUE(target.WaitForLogLine(
        "line lost 2 bytes from the host: the firmware did not read them in time (overrun)", 2s));
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

// An adapter's latency timer: a short reply waits it out whole; a long one comes a full USB
// packet at a time as soon as the packet fills, and only its tail waits for the timer.
TEST(SimulatedChip, AnAdaptersLatencyTimerHoldsTheChipsBytes) {
    const ChipCase& chip = Chip("atmega8");
    using Clock = std::chrono::steady_clock;
    {
        SimulatedTarget target(chip, TargetSetup().With({"--reply-latency", "300"}));
        HostLine line(target.Device());
        const auto start = Clock::now();
        EXPECT_EQ(line.Exchange(Frame(frame::kIdentify, {0}), 16).size(), 16u);
        // The frame out and the reply's first byte back take 6 byte times, then the timer.
        EXPECT_GE(Clock::now() - start, 300ms + 6ms);
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
    constexpr size_t kPacket = 62;
    const size_t block = 16 + chip.eepromBytes;
    const size_t whole = block / kPacket * kPacket;
    SimulatedTarget target(chip, TargetSetup().With({"--reply-latency", "1500"}));
    HostLine line(target.Device());
    const auto start = Clock::now();
    line.Write(Bytes(std::begin(frame::kDebugRequest), std::end(frame::kDebugRequest)));
    // The line alone takes 0.55 s for the whole packets: well before the timer runs out.
    EXPECT_EQ(line.Read(whole, 1200ms).size(), whole);
    const auto packets = Clock::now();
    EXPECT_LT(packets - start, 1400ms);
    EXPECT_EQ(line.Read(block - whole, 3000ms).size(), block - whole);
    EXPECT_GE(Clock::now() - packets, 1400ms) << "the tail waits for the timer";
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

// A noisy line strikes the first byte each way, then leaves at least 256 bytes that way clean,
// so that no frame meets two strikes.
TEST(SimulatedChip, LineErrorsStrikeBothWaysAFrameApart) {
    const ChipCase& chip = Chip("atmega8");
    SimulatedTarget target(chip, TargetSetup().With({"--line-errors", "1", "--line-seed", "5"}));
    HostLine line(target.Device());
    line.Write(Frame(frame::kIdentify, {0}));
    EXPECT_EQ(line.Read(16, 400ms), Bytes{}) << "its first byte was struck";
    const Bytes struck = line.Exchange(Frame(frame::kIdentify, {0}), 16);
    const Bytes clean = line.Exchange(Frame(frame::kIdentify, {0}), 16);
    EXPECT_EQ(clean.size(), 16u);
    EXPECT_NE(struck, clean) << "the reply's first byte was struck";
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    size_t host = 0;
    size_t fromChip = 0;
    for (const std::string& event : target.LogLines()) {
        host += event == "line host drop" || event == "line host damage" ? 1 : 0;
        fromChip += event == "line chip drop" || event == "line chip damage" ? 1 : 0;
    }
    EXPECT_EQ(host, 1u);
    EXPECT_EQ(fromChip, 1u);
}

UartFormat FormatAfter(std::initializer_list<std::pair<char, uint8_t>> writes) {
    UartRegisters registers;
    for (const auto& [name, value] : writes) {
        switch (name) {
            case 'L':
                registers.WriteUbrrLow(value);
                break;
            case 'H':
                registers.WriteUbrrHighOrControlC(value);
                break;
            case 'A':
                registers.WriteControlA(value);
                break;
            default:
                registers.WriteControlB(value);
                break;
        }
    }
    return registers.Format();
}

// simavr's own figure ignores URSEL and counts a parity bit that is not there.
TEST(UartFormat, FrameTimeFollowsTheRegistersAsTheChipReadsThem) {
    constexpr uint32_t kClock = 7'372'800;
    const struct {
        const char* name;
        UartFormat format;
        uint64_t cyclesPerFrame;
        const char* described;
    } cases[] = {
        {"reset values", FormatAfter({}), 160, "460800 8N1"},
        {"9600 8N1", FormatAfter({{'H', 0x00}, {'L', 47}, {'H', 0x86}}), 7680, "9600 8N1"},
        {"115200 with U2X", FormatAfter({{'A', 0x02}, {'L', 7}}), 640, "115200 8N1"},
        {"UBRRH without URSEL leaves the frame", FormatAfter({{'H', 0x86}, {'H', 0x01}}),
         10 * 16 * 257, "1793 8N1"},
        {"even parity, two stop bits", FormatAfter({{'L', 47}, {'H', 0xAE}}), 12 * 768, "9600 8E2"},
        {"nine data bits", FormatAfter({{'L', 47}, {'B', 0x1C}}), 11 * 768, "9600 9N1"},
    };
    for (const auto& uart : cases) {
        EXPECT_EQ(uart.format.CyclesPerFrame(), uart.cyclesPerFrame) << uart.name;
        EXPECT_EQ(uart.format.Describe(kClock), uart.described) << uart.name;
    }
    const UartFormat nineteen = FormatAfter({{'L', 23}});
    EXPECT_TRUE(nineteen.TalksTo(19200, kClock));
    EXPECT_FALSE(nineteen.TalksTo(9600, kClock));
    EXPECT_FALSE(FormatAfter({{'L', 23}, {'H', 0xA6}}).TalksTo(19200, kClock))
        << "the host's pty is always 8N1";
}

}  // namespace
