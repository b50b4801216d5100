// SPDX-License-Identifier: MIT
#pragma once
// The chips as the simulated core plays them, from the chip table (link/chip_table.h; it says
// which core runs which chip). Debian's simavr has cores for the ATmega8, 16 and 32; the
// ATmega8515 and 8535 run on the ATmega8's with their smaller RAM, as long as the firmware
// polls (their interrupt vectors differ).

#include <array>
#include <cstdint>
#include <string>

struct ChipModel {
    const char* name;  // as avr-gcc's -mmcu spells it
    const char* core;  // the simavr core that runs it
    uint16_t ramEnd;
    uint32_t flashBytes;
    uint16_t eepromBytes;
    uint16_t pageBytes;
    // Set for a crystal of 3 to 8 MHz, as the firmware's fuse table has it: the chip runs from
    // one. (As shipped it would run from its RC oscillator, where the UART's rate is wrong.)
    uint8_t lowFuse;
    uint8_t highFuse;  // as shipped: no boot reset, the largest boot section
    // Boot section size in bytes for BOOTSZ1:0 = 0, 1, 2, 3.
    std::array<uint16_t, 4> bootBytes;
};

// nullptr for a name outside the table.
const ChipModel* FindChip(const std::string& name);
// "atmega8, atmega16, ..." for messages.
std::string ChipNames();

// The BOOTSZ1:0 value whose boot section starts at `address`, or -1 when none does.
int BootSizeSetting(const ChipModel& chip, uint32_t address);
