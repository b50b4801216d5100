// SPDX-License-Identifier: MIT
#pragma once
// The fields of a 32-bit ELF file that say what a linked AVR program puts into the chip, at
// their offsets in the file header, a program header and a section header.

#include <cstddef>
#include <cstdint>

namespace elf {

constexpr char kMagic[] =
    "\x7F"
    "ELF";
constexpr size_t kMagicSize = 4;

// e_ident
constexpr size_t kClassByte = 4;
constexpr size_t kDataByte = 5;
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint8_t kBigEndian = 2;

// The file header.
constexpr size_t kHeaderSize = 52;
constexpr size_t kTypeField = 16;
constexpr size_t kMachineField = 18;
constexpr size_t kProgramTableField = 28;
constexpr size_t kSectionTableField = 32;
constexpr size_t kProgramEntrySizeField = 42;
constexpr size_t kProgramCountField = 44;
constexpr size_t kSectionEntrySizeField = 46;
constexpr size_t kSectionCountField = 48;
constexpr size_t kSectionNamesIndexField = 50;

constexpr uint16_t kTypeRelocatable = 1;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kMachineAvr = 83;

// A program header.
constexpr size_t kProgramEntrySize = 32;
constexpr size_t kSegmentTypeField = 0;
constexpr size_t kSegmentOffsetField = 4;
constexpr size_t kSegmentVirtualField = 8;
constexpr size_t kSegmentPhysicalField = 12;
constexpr size_t kSegmentFileSizeField = 16;
constexpr size_t kSegmentMemorySizeField = 20;
constexpr uint32_t kSegmentLoad = 1;

// A section header.
constexpr size_t kSectionEntrySize = 40;
constexpr size_t kSectionNameField = 0;
constexpr size_t kSectionTypeField = 4;
constexpr size_t kSectionOffsetField = 16;
constexpr size_t kSectionSizeField = 20;
constexpr uint32_t kSectionNote = 7;
constexpr uint16_t kNoSection = 0;

// avr-gcc's startup code records the chip the program was linked for in this note: six memory
// words, then a table of string offsets (its first word its own size in bytes, its second the
// device name's offset) and the strings.
constexpr char kDeviceNoteSection[] = ".note.gnu.avr.deviceinfo";
constexpr char kDeviceNoteOwner[] = "AVR";
constexpr uint32_t kDeviceNoteType = 1;
constexpr size_t kNoteHeaderSize = 12;
constexpr size_t kDeviceMemoryWords = 6;

}  // namespace elf
