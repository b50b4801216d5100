// SPDX-License-Identifier: MIT
#pragma once
// A linked AVR program (the ELF file avr-gcc writes) -> the flash it describes, held to the
// rules of a HEX file's records: each segment lands at its own load address, nothing may reach
// past the 64 KiB an image holds, and no byte may be loaded twice. Data for the chip's other
// memories (EEPROM, fuses, lock bits, signature) is for a programmer, not for a bootloader that
// writes flash: it is left out and listed, so that a front end can say so.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "image/flash_image.h"

struct SkippedMemory {
    std::string memory;  // "EEPROM", "fuses", "lock bits", "signature", "user signature"
    size_t bytes = 0;
};

struct ElfImageInfo {
    std::string device;  // the chip the program was linked for ("atmega8"), "" when unrecorded
    std::vector<SkippedMemory> skipped;  // one entry a memory, in the order met
};

// False with the reason for a file that is no well-formed AVR program or does not fit the
// image; `image` then holds what was placed before the refusal.
bool ElfToFlash(std::string_view contents, FlashImage& image, ElfImageInfo& info,
                std::string& reason);

// "EEPROM (16 bytes) and fuses (3 bytes)".
std::string DescribeSkipped(const std::vector<SkippedMemory>& skipped);
