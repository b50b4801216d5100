// SPDX-License-Identifier: MIT
#pragma once
// Small ELF files built in the test, shaped as avr-gcc links a program: the file header, the
// program headers, each segment's bytes, the device note and the section name table, and the
// section headers last. The offsets of the fields are returned so a case can damage one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/bytes.h"

struct ElfSegmentSpec {
    uint32_t physical = 0;  // the load address
    Bytes bytes;
    uint32_t virtualAddress = 0;  // where it runs; .data's is in RAM
    uint32_t extraMemory = 0;     // memory size beyond the bytes (.bss)
    uint32_t type = 1;            // PT_LOAD
};

struct ElfSpec {
    std::vector<ElfSegmentSpec> segments;
    std::optional<std::string> device = "atmega8";  // the note; none when nullopt
    uint8_t elfClass = 1;
    uint8_t encoding = 1;
    uint16_t type = 2;
    uint16_t machine = 83;
};

struct BuiltElf {
    Bytes bytes;
    size_t segmentData = 0;   // offset of the first segment's bytes
    size_t noteOffset = 0;    // of the note's header; 0 without one
    size_t sectionTable = 0;  // offset of the section headers
};

BuiltElf BuildElf(const ElfSpec& spec);

void PutWord(Bytes& bytes, size_t offset, uint32_t value);
void PutHalf(Bytes& bytes, size_t offset, uint16_t value);
