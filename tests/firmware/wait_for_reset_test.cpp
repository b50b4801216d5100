// SPDX-License-Identifier: MIT
// "Press reset, then check": zentrik-cli --wait-for-reset against the real bootloader on the
// simulated chip, whose application never takes the wake-up. Only the reset window lets the
// host in.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "chip_cases.h"
#include "simulated_target.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = 5s;
constexpr auto kRunLimit = 30s;
constexpr auto kPollInterval = 10ms;
// The 'I' frames the application ignores before the press: the host is already asking.
constexpr auto kBeforeThePress = 300ms;
constexpr auto kCrashedFor = 1500ms;

std::string CrashGreetingLine(const ChipCase& chip) {
    return "uart text \"Zentrik crash application on " + std::string(chip.mcu) + "\"";
}

bool WaitForText(const std::string& path, const std::string& text) {
    const Clock::time_point end = Clock::now() + kRunLimit;
    while (Clock::now() < end) {
        if (ReadText(path).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

class WaitForReset : public testing::TestWithParam<ChipCase> {};

// `check --wait-for-reset`, the reset pressed once the host asks, and the check's result.
void CheckThroughTheResetWindow(const ChipCase& chip, const SimulatedTarget& target) {
    ScratchDir dir;
    pid_t cli = -1;
    ASSERT_EQ(
        SpawnProcess({test_paths::CliExe(), "check", "--wait-for-reset=20", "-P", target.Device()},
                     dir.Path("out"), dir.Path("err"), &cli),
        0);
    ASSERT_TRUE(WaitForText(dir.Path("err"), "press reset now: waiting 20 s for the bootloader"))
        << ReadText(dir.Path("err"));
    std::this_thread::sleep_for(kBeforeThePress);
    target.PressReset();

    const std::optional<int> status = WaitForExit(cli, kRunLimit);
    ASSERT_TRUE(status) << "still waiting long after the reset";
    EXPECT_EQ(ExitCodeOf(*status), 0) << ReadText(dir.Path("err"));
    const std::string out = ReadText(dir.Path("out"));
    EXPECT_EQ(out.rfind(std::string(chip.deviceText) + "\nBootloader version: ", 0), 0u) << out;
    EXPECT_TRUE(out.ends_with("\nTarget check OK!\n")) << out;
}

TEST_P(WaitForReset, ACheckGetsInThroughTheResetWindow) {
    const ChipCase& chip = GetParam();
    SimulatedTarget target(chip, TargetSetup().WithApp(firmware_paths::DeafApplication(chip)));
    ASSERT_TRUE(target.WaitForLogLine(DeafGreetingLine(chip), kStartLimit));
    CheckThroughTheResetWindow(chip, target);
    // The check ends with the jump: the application runs again.
    EXPECT_TRUE(target.WaitForLogLine(DeafGreetingLine(chip), kStartLimit, 2));
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

// A crashed core stands still, but its clock runs on: after the reset the bootloader's window
// is open in the host's time too, however long the chip lay crashed (here well past the
// window's half second).
TEST_P(WaitForReset, ACrashedChipIsReachedThroughTheResetWindow) {
    const ChipCase& chip = GetParam();
    SimulatedTarget target(chip, TargetSetup().WithApp(firmware_paths::CrashApplication(chip)));
    ASSERT_TRUE(target.WaitForLogText("crash at pc", kStartLimit));
    std::this_thread::sleep_for(kCrashedFor);
    CheckThroughTheResetWindow(chip, target);
    // The jump starts the application, which crashes again.
    EXPECT_TRUE(target.WaitForLogLine(CrashGreetingLine(chip), kStartLimit, 2));
    EXPECT_EQ(target.Stop(), 4) << "the firmware crashed: " << target.Stderr();
}

INSTANTIATE_TEST_SUITE_P(AllChips, WaitForReset, testing::ValuesIn(AllChips()), ChipName);

}  // namespace
