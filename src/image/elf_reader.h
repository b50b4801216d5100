// SPDX-License-Identifier: MIT
#pragma once
// Reads what a linked AVR program (the ELF file avr-gcc writes) puts into the chip: its
// loadable segments and the device it was built for. Strictly: a file that is no 32-bit
// little-endian AVR executable, or a table or segment that reaches past the end of the file,
// is refused with the reason.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ElfSegment {
    // Where its bytes are loaded: the physical address, which for .data is in flash, after the
    // code, where the startup code copies the initial values from.
    uint32_t address = 0;
    std::string_view bytes;  // into the file's contents
};

struct ElfProgram {
    std::vector<ElfSegment> segments;  // the loadable segments with bytes in the file
    std::string device;  // as -mmcu names it ("atmega8"); "" when the file records none
};

// The ELF magic at the start: what makes a file ELF, whatever its name.
bool IsElf(std::string_view contents);

// False with the reason for a file that is not a well-formed AVR executable.
bool ReadElf(std::string_view contents, ElfProgram& program, std::string& reason);
