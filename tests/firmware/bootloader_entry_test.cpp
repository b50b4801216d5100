// SPDX-License-Identifier: MIT
// How a chip with an application comes to its bootloader without the wake-up: the window after
// an external reset, which recovers an application that never takes the wake-up, and a
// power-on, which starts the application at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "bootloader_frames.h"
#include "chip_cases.h"
#include "host_line.h"
#include "simulated_target.h"
#include "support/recorded_lines.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 5s;
// The bootloader's window after an external reset.
constexpr auto kResetWindow = 500ms;
// The chip's clock never runs ahead of the monotonic clock, so the window lasts in real time
// at least its own length less how far the chip had fallen behind at the press. Half the
// window is room for a loaded machine; an application started at once takes milliseconds.
constexpr auto kShortestWindow = kResetWindow / 2;

class BootloaderEntry : public testing::TestWithParam<ChipCase> {};

TEST_P(BootloaderEntry, ResetThenIdentifyRecoversAnApplicationThatNeverTakesTheWakeUp) {
    const ChipCase& chip = GetParam();
    SimulatedTarget target(chip, TargetSetup().WithApp(firmware_paths::DeafApplication(chip)));
    ASSERT_TRUE(target.WaitForLogLine(DeafGreetingLine(chip), kStartLimit));
    HostLine line(target.Device());
    line.Write(WakeKeyword());
    EXPECT_EQ(line.Exchange(Identify(), InfoReplyBytes(GetParam())), Bytes{})
        << "the application took the wake-up";

    target.PressReset();
    EXPECT_EQ(IdentifyUntilAnswered(line), InfoReply(chip));
    // Long past the window, the chip is still in its bootloader.
    std::this_thread::sleep_for(2 * kResetWindow);
    const Bytes block = line.Exchange(DebugRequest(), DebugBlockBytes(chip));
    ASSERT_EQ(block.size(), DebugBlockBytes(chip));
    constexpr uint8_t kPowerOnAndExternalReset = 0x03;
    constexpr uint8_t kEnteredByReset = 0;
    EXPECT_EQ(block[9], kPowerOnAndExternalReset) << "the reset causes at entry";
    EXPECT_EQ(block[10], kEnteredByReset);
    EXPECT_EQ(CountLines(target.LogLines(), DeafGreetingLine(chip)), 1u);

    EXPECT_EQ(line.Exchange(Frame(frame::kJump)), Frame(REPLY_ACK));
    EXPECT_TRUE(target.WaitForLogLine(DeafGreetingLine(chip), kStartLimit, 2))
        << "the application did not start again";
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

TEST_P(BootloaderEntry, ResetWithoutIdentifyStartsTheApplicationOnceTheWindowIsOver) {
    const ChipCase& chip = GetParam();
    SimulatedTarget target(chip, TargetSetup().WithApp(firmware_paths::DeafApplication(chip)));
    ASSERT_TRUE(target.WaitForLogLine(DeafGreetingLine(chip), kStartLimit));

    const auto pressed = std::chrono::steady_clock::now();
    target.PressReset();
    ASSERT_TRUE(target.WaitForLogLine(DeafGreetingLine(chip), kStartLimit, 2));
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, kShortestWindow);
    const auto log = target.LogLines();
    const auto reset = std::find(log.begin(), log.end(), "reset external");
    EXPECT_EQ(std::count(reset, log.end(), DeafGreetingLine(chip)), 1)
        << "the application did not start after the reset";
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

// Power comes up with the application started at once, as without the window: an identify
// right after it finds only the application.
TEST_P(BootloaderEntry, PowerOnStartsTheApplicationAtOnce) {
    const ChipCase& chip = GetParam();
    SimulatedTarget target(chip, TargetSetup().WithApp(firmware_paths::DeafApplication(chip)));
    HostLine line(target.Device());
    EXPECT_EQ(IdentifyUntilAnswered(line), Bytes{});
    EXPECT_TRUE(target.WaitForLogLine(DeafGreetingLine(chip), kStartLimit));
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

size_t CountText(std::vector<std::string>::const_iterator begin,
                 std::vector<std::string>::const_iterator end, const std::string& text) {
    return static_cast<size_t>(std::count_if(
        begin, end, [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// A watchdog reset starts the application at once, as a power-on does: an application that
// hangs and is restarted by its watchdog keeps its pace. So it does after an external reset
// too, whose window the bootloader closes by clearing EXTRF; PORF and WDRF it leaves alone.
TEST_P(BootloaderEntry, WatchdogResetsStartTheApplicationAtOnceAlsoAfterAnExternalReset) {
    const ChipCase& chip = GetParam();
    const std::string greeting = "Zentrik watchdog application";
    const std::string afterPowerOn = WatchdogGreetingLine(chip, 0x01);
    const std::string afterWatchdog = WatchdogGreetingLine(chip, 0x09);  // PORF and WDRF
    // The application's watchdog runs out after 15 ms; with the window a start would take
    // 500 ms of the chip's time.
    constexpr double kLongestStartSeconds = 0.1;
    constexpr size_t kStartsAfterTheReset = 10;
    SimulatedTarget target(chip, TargetSetup().WithApp(firmware_paths::WatchdogApplication(chip)));
    ASSERT_TRUE(target.WaitForLogLine(afterPowerOn, kStartLimit));
    ASSERT_TRUE(target.WaitForLogLine(afterWatchdog, kStartLimit));

    target.PressReset();
    ASSERT_TRUE(target.WaitForLogLine("reset external", kStartLimit));
    const size_t before = CountLines(target.LogLines(), afterWatchdog);
    ASSERT_TRUE(target.WaitForLogLine(afterWatchdog, kStartLimit, before + kStartsAfterTheReset));
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();

    const auto log = target.LogLines();
    const auto reset = std::find(log.begin(), log.end(), "reset external");
    EXPECT_EQ(CountText(reset, log.end(), greeting),
              static_cast<size_t>(std::count(reset, log.end(), afterWatchdog)))
        << "a start after the reset found EXTRF set";
    const double window = std::chrono::duration<double>(kResetWindow).count();
    EXPECT_LT(target.SimulatedSeconds(),
              window + static_cast<double>(CountText(log.begin(), log.end(), greeting)) *
                           kLongestStartSeconds);
}

INSTANTIATE_TEST_SUITE_P(AllChips, BootloaderEntry, testing::ValuesIn(AllChips()), ChipName);

}  // namespace
