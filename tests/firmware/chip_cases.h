// SPDX-License-Identifier: MIT
#pragma once
// The chips of the chip table (link/chip_table.h) as the firmware tests use them, and where
// this build put the firmware for them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct ChipCase {
    const char* mcu;         // avr-gcc's name, also the simulated chip's --mcu
    std::string deviceText;  // the label the host shows
    uint8_t deviceCode;
    unsigned pageBytes;
    unsigned flashBytes;
    unsigned eepromBytes;
    uint16_t bootStart;    // where our build's boot section starts
    uint8_t lowFuse;       // for the crystal, as the firmware's fuse table has it
    uint8_t highFuse;      // BOOTSZ for that section and BOOTRST programmed
    uint8_t capabilities;  // the tag's bits: what the bootloader built for the chip carries

    bool Can(uint8_t capability) const { return (capabilities & capability) == capability; }
};

const std::vector<ChipCase>& AllChips();
const ChipCase& Chip(const std::string& mcu);

// GoogleTest's name for a test of one chip, and how it prints one.
void PrintTo(const ChipCase& chip, std::ostream* out);
std::string ChipName(const testing::TestParamInfo<ChipCase>& chip);

constexpr uint16_t kBootloaderVersion = 201;

namespace firmware_paths {

std::string AvrExe();  // zentrik-avr
std::string Bootloader(const ChipCase& chip);
std::string Example(const ChipCase& chip, uint32_t baud);
// The example at 115200 with U2X set, as many applications run their UART.
std::string ExampleDoubleSpeed(const ChipCase& chip);
// An application that never takes the wake-up; it greets at 115200 (see DeafGreetingLine).
std::string DeafApplication(const ChipCase& chip);
// An application that hangs and is restarted by its watchdog; it greets at 115200 with the
// reset causes it found (see WatchdogGreetingLine).
std::string WatchdogApplication(const ChipCase& chip);
// An application that greets at 115200 and then crashes the core, which stays stopped until a
// reset.
std::string CrashApplication(const ChipCase& chip);

}  // namespace firmware_paths
