// SPDX-License-Identifier: MIT
#pragma once
// The chips as C++ reads them: the rows of include/chips/chip_table.h, which the firmware
// build reads too, so that a chip's facts are written once. Everything here is known at
// compile time; what each row must agree with is checked below.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "protocol/constants.h"

// The UART's registers, as data-space addresses.
struct UartAddresses {
    uint16_t controlA;
    uint16_t controlB;
    uint16_t controlC;
    uint16_t baudLow;
    uint16_t baudHigh;
};

struct ChipFacts {
    const char* mcu;    // avr-gcc's name: "atmega8"
    const char* alias;  // its A part, or ""
    const char* core;   // the simavr core that runs it
    uint8_t deviceCode;
    std::array<uint8_t, 3> signature;
    uint32_t flashBytes;
    uint16_t pageBytes;
    uint16_t eepromBytes;
    uint16_t ramEnd;
    uint16_t largestBootBytes;  // for BOOTSZ1:0 = 00
    uint16_t bootBytes;         // our build's boot section
    uint8_t lowFuse;            // for a crystal
    uint8_t shippedHighFuse;
    uint8_t highFuse;  // for our build
    UartAddresses uart;
    uint8_t capabilities;  // the tag bits of our build

    // As the device label shows it: "mega8".
    constexpr const char* Label() const { return mcu + 2; }
    constexpr uint32_t BootStart() const { return flashBytes - bootBytes; }
    // The boot section for BOOTSZ1:0 = `setting` (0 to 3).
    constexpr uint16_t BootBytesFor(unsigned setting) const {
        return static_cast<uint16_t>(largestBootBytes >> setting);
    }
};

inline constexpr ChipFacts kChipTable[] = {
#define ZK_CHIP(mcu, alias, core, code, sig0, sig1, sig2, flash, page, eeprom, ramend, bootMax, \
                boot, lfuse, hfuseShipped, hfuse, ucsra, ucsrb, ucsrc, ubrrl, ubrrh, carries)  \
    {mcu,   alias, core,  code,         {sig0, sig1, sig2},                                    \
     flash, page,  eeprom, ramend,      bootMax,                                               \
     boot,  lfuse, hfuseShipped, hfuse, {ucsra, ucsrb, ucsrc, ubrrl, ubrrh},                   \
     carries},
#include "chips/chip_table.h"
#undef ZK_CHIP
};

constexpr std::span<const ChipFacts> Chips() {
    return kChipTable;
}

// nullptr for a code or a name outside the table.
constexpr const ChipFacts* FindChipByCode(uint8_t code) {
    for (const ChipFacts& chip : kChipTable) {
        if (chip.deviceCode == code) {
            return &chip;
        }
    }
    return nullptr;
}
constexpr const ChipFacts* FindChipByName(std::string_view mcu) {
    for (const ChipFacts& chip : kChipTable) {
        if (mcu == chip.mcu) {
            return &chip;
        }
    }
    return nullptr;
}

namespace chip_table_checks {

constexpr uint8_t kBootResetAndSize = 0x07;  // BOOTSZ1:0 and BOOTRST, the high fuse's low bits

// Our build's high fuse differs from the shipped one in BOOTSZ, set for our boot section, and
// in BOOTRST, programmed (0); and the section ends the flash.
constexpr bool FusesMatchBootSection(const ChipFacts& chip) {
    for (unsigned setting = 0; setting < 4; ++setting) {
        if (chip.BootBytesFor(setting) == chip.bootBytes) {
            return (chip.highFuse & ~kBootResetAndSize) ==
                       (chip.shippedHighFuse & ~kBootResetAndSize) &&
                   (chip.highFuse & kBootResetAndSize) == setting << 1 &&
                   (chip.shippedHighFuse & kBootResetAndSize) == 1;
        }
    }
    return false;
}

constexpr bool EveryRowHolds() {
    for (const ChipFacts& chip : kChipTable) {
        if (!FusesMatchBootSection(chip) || chip.flashBytes % chip.pageBytes != 0 ||
            chip.bootBytes % chip.pageBytes != 0 || FindChipByCode(chip.deviceCode) != &chip ||
            FindChipByName(chip.mcu) != &chip) {
            return false;
        }
    }
    return true;
}
static_assert(EveryRowHolds(), "include/chips/chip_table.h: a row contradicts itself or another");

}  // namespace chip_table_checks
