// SPDX-License-Identifier: MIT
#include "simulated_target.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr auto kLogPoll = std::chrono::milliseconds(10);

}  // namespace

SimulatedTarget::SimulatedTarget(const ChipCase& chip, const TargetSetup& setup) : m_mcu(chip.mcu) {
    std::vector<std::string> args = {"--mcu", chip.mcu, "--firmware",
                                     firmware_paths::Bootloader(chip)};
    if (!setup.app.empty()) {
        args.insert(args.end(), {"--app", setup.app});
    }
    if (!setup.eeprom.empty()) {
        args.insert(args.end(), {"--eeprom", m_dir.Write("eeprom.bin", setup.eeprom)});
    }
    if (setup.fast) {
        args.push_back("--fast");
    }
    args.insert(args.end(), setup.options.begin(), setup.options.end());
    m_process = std::make_unique<VirtualTarget>(firmware_paths::AvrExe(), args);
}

SimulatedTarget::~SimulatedTarget() {
    m_process->Stop();
    if (!testing::Test::HasFailure()) {
        return;
    }
    std::string log;
    for (const std::string& line : LogLines()) {
        log += "  " + line + "\n";
    }
    std::printf("the simulated %s logged:\n%sand said: %s%s", m_mcu.c_str(), log.c_str(),
                m_process->Stdout().c_str(), m_process->Stderr().c_str());
}

void SimulatedTarget::PressReset() const {
    ASSERT_EQ(kill(m_process->Pid(), SIGUSR1), 0) << "the simulated " << m_mcu << " is gone";
}

double SimulatedTarget::SimulatedSeconds() const {
    // The summary line: "atmega8 at 7372800 Hz: 1.305 s simulated (...)".
    const std::string out = m_process->Stdout();
    const size_t at = out.find(" Hz: ");
    EXPECT_NE(at, std::string::npos) << "no summary from the simulated " << m_mcu << ": " << out;
    return at == std::string::npos ? 0 : std::strtod(out.c_str() + at + 5, nullptr);
}

bool SimulatedTarget::WaitForLog(const std::function<bool(const std::vector<std::string>&)>& seen,
                                 std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (seen(LogLines())) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(kLogPoll);
    }
}

bool SimulatedTarget::WaitForLogLine(const std::string& line, std::chrono::milliseconds limit,
                                     size_t times) const {
    return WaitForLog(
        [&](const std::vector<std::string>& lines) { return CountLines(lines, line) >= times; },
        limit);
}

bool SimulatedTarget::WaitForLogText(const std::string& text,
                                     std::chrono::milliseconds limit) const {
    return WaitForLog(
        [&](const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(text) != std::string::npos;
            });
        },
        limit);
}

size_t CountLines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

std::string GreetingLine(const ChipCase& chip, uint32_t baud, unsigned address) {
    return "uart text \"Zentrik example on " + std::string(chip.mcu) + " at " +
           std::to_string(baud) + " baud, address " + std::to_string(address) + "\"";
}

std::string DeafGreetingLine(const ChipCase& chip) {
    return "uart text \"Zentrik deaf application on " + std::string(chip.mcu) + " at 115200\"";
}

std::string WatchdogGreetingLine(const ChipCase& chip, uint8_t resetCauses) {
    char causes[8];
    std::snprintf(causes, sizeof causes, "0x%02X", resetCauses);
    return "uart text \"Zentrik watchdog application on " + std::string(chip.mcu) +
           ", reset causes " + causes + "\"";
}

Bytes EepromWithAddress(const ChipCase& chip, uint8_t address) {
    Bytes eeprom(chip.eepromBytes, 0xFF);
    eeprom[chip.eepromBytes - 2] = address;
    eeprom[chip.eepromBytes - 1] = static_cast<uint8_t>(~address);
    return eeprom;
}
