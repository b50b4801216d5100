// SPDX-License-Identifier: MIT
#include "image/elf_reader.h"

#include <cctype>
#include <cstdio>

#include "image/elf_format.h"

namespace {

// Little-endian fields of a run of bytes. A reader asks Holds before it reads a field, so no
// read goes past the end.
class Fields {
public:
    explicit Fields(std::string_view bytes) : m_bytes(bytes) {}

    bool Holds(uint64_t offset, uint64_t size) const {
        return offset <= m_bytes.size() && size <= m_bytes.size() - offset;
    }
    uint8_t Byte(size_t offset) const { return static_cast<uint8_t>(m_bytes[offset]); }
    uint16_t Half(size_t offset) const {
        return static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
    }
    uint32_t Word(size_t offset) const {
        return static_cast<uint32_t>(Half(offset)) | static_cast<uint32_t>(Half(offset + 2)) << 16;
    }
    std::string_view Range(uint64_t offset, uint64_t size) const {
        return m_bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(size));
    }
    size_t Size() const { return m_bytes.size(); }

private:
    std::string_view m_bytes;
};

// As the conversion names a segment in its refusals.
std::string SegmentName(uint32_t address, uint32_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "the segment at 0x%04X (%u bytes)",
                  static_cast<unsigned>(address), static_cast<unsigned>(size));
    return text;
}

bool Refuse(std::string& reason, std::string why) {
    reason = std::move(why);
    return false;
}

std::string MachineName(uint16_t machine) {
    static constexpr struct {
        uint16_t code;
        const char* name;
    } kMachines[] = {{3, "x86"},      {8, "MIPS"},      {20, "PowerPC"},
                     {40, "ARM"},     {62, "x86-64"},   {94, "Xtensa"},
                     {105, "MSP430"}, {183, "AArch64"}, {243, "RISC-V"}};
    for (const auto& known : kMachines) {
        if (known.code == machine) {
            return std::string(known.name) + " (machine " + std::to_string(machine) + ")";
        }
    }
    return "machine " + std::to_string(machine);
}

bool CheckHeader(const Fields& file, std::string& reason) {
    if (!file.Holds(0, elf::kHeaderSize)) {
        return Refuse(reason, "too short for an ELF header (" + std::to_string(file.Size()) +
                                  " bytes of " + std::to_string(elf::kHeaderSize) + ")");
    }
    const uint8_t elfClass = file.Byte(elf::kClassByte);
    if (elfClass == elf::kClass64) {
        return Refuse(reason, "a 64-bit ELF file; AVR programs are 32-bit ELF");
    }
    if (elfClass != elf::kClass32) {
        return Refuse(reason, "unknown ELF class " + std::to_string(elfClass));
    }
    const uint8_t encoding = file.Byte(elf::kDataByte);
    if (encoding == elf::kBigEndian) {
        return Refuse(reason, "a big-endian ELF file; AVR programs are little-endian");
    }
    if (encoding != elf::kLittleEndian) {
        return Refuse(reason, "unknown ELF data encoding " + std::to_string(encoding));
    }
    const uint16_t machine = file.Half(elf::kMachineField);
    if (machine != elf::kMachineAvr) {
        return Refuse(reason, "an ELF file for " + MachineName(machine) +
                                  ", not for AVR (machine " + std::to_string(elf::kMachineAvr) +
                                  ")");
    }
    const uint16_t type = file.Half(elf::kTypeField);
    if (type == elf::kTypeRelocatable) {
        return Refuse(reason, "an object file, not a linked program: upload the linked ELF file");
    }
    if (type != elf::kTypeExecutable) {
        return Refuse(reason, "ELF type " + std::to_string(type) + ", not an executable");
    }
    return true;
}

// A table of `count` entries of `entrySize` bytes at `offset`, all inside the file.
bool CheckTable(const Fields& file, const char* what, uint32_t offset, uint16_t count,
                uint16_t entrySize, size_t expectedSize, std::string& reason) {
    if (entrySize != expectedSize) {
        return Refuse(reason, std::string(what) + " entries of " + std::to_string(entrySize) +
                                  " bytes, not " + std::to_string(expectedSize));
    }
    if (!file.Holds(offset, uint64_t{count} * entrySize)) {
        return Refuse(reason, std::string(what) + " table runs past the end of the file");
    }
    return true;
}

bool ReadSegments(const Fields& file, ElfProgram& program, std::string& reason) {
    const uint32_t tableOffset = file.Word(elf::kProgramTableField);
    const uint16_t count = file.Half(elf::kProgramCountField);
    if (count == 0) {
        return true;
    }
    if (!CheckTable(file, "program header", tableOffset, count,
                    file.Half(elf::kProgramEntrySizeField), elf::kProgramEntrySize, reason)) {
        return false;
    }
    for (uint16_t index = 0; index < count; ++index) {
        const size_t entry = tableOffset + size_t{index} * elf::kProgramEntrySize;
        const uint32_t fileSize = file.Word(entry + elf::kSegmentFileSizeField);
        if (file.Word(entry + elf::kSegmentTypeField) != elf::kSegmentLoad || fileSize == 0) {
            continue;
        }
        const uint32_t address = file.Word(entry + elf::kSegmentPhysicalField);
        const uint32_t offset = file.Word(entry + elf::kSegmentOffsetField);
        if (!file.Holds(offset, fileSize)) {
            return Refuse(reason, SegmentName(address, fileSize) +
                                      " runs past the end of the file: is it cut short?");
        }
        program.segments.push_back({address, file.Range(offset, fileSize)});
    }
    return true;
}

bool IsChipName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// The note's owner, type and the device name inside its description.
bool ReadDeviceNote(std::string_view section, std::string& device, std::string& reason) {
    const std::string damaged = std::string("the device note (") + elf::kDeviceNoteSection + ") ";
    const Fields note(section);
    if (!note.Holds(0, elf::kNoteHeaderSize)) {
        return Refuse(reason, damaged + "is cut short");
    }
    const uint32_t ownerSize = note.Word(0);
    const uint32_t descriptionSize = note.Word(4);
    const uint64_t descriptionStart = elf::kNoteHeaderSize + (uint64_t{ownerSize} + 3) / 4 * 4;
    if (!note.Holds(elf::kNoteHeaderSize, ownerSize) ||
        note.Range(elf::kNoteHeaderSize, ownerSize) !=
            std::string_view(elf::kDeviceNoteOwner, sizeof elf::kDeviceNoteOwner) ||
        note.Word(8) != elf::kDeviceNoteType) {
        return Refuse(reason, damaged + "is not avr-gcc's");
    }
    if (!note.Holds(descriptionStart, descriptionSize)) {
        return Refuse(reason, damaged + "runs past its section");
    }
    const Fields description(note.Range(descriptionStart, descriptionSize));
    const size_t table = elf::kDeviceMemoryWords * 4;
    if (!description.Holds(table, 8)) {
        return Refuse(reason, damaged + "names no device");
    }
    const uint32_t tableSize = description.Word(table);
    const uint32_t nameOffset = description.Word(table + 4);
    if (tableSize < 8 || !description.Holds(table, tableSize)) {
        return Refuse(reason, damaged + "has a damaged string table");
    }
    const std::string_view strings = description.Range(table + tableSize, description.Size());
    const size_t nameEnd = strings.find('\0', nameOffset);
    if (nameOffset >= strings.size() || nameEnd == std::string_view::npos ||
        !IsChipName(strings.substr(nameOffset, nameEnd - nameOffset))) {
        return Refuse(reason, damaged + "holds no chip name");
    }
    device = std::string(strings.substr(nameOffset, nameEnd - nameOffset));
    return true;
}

// The device named by the note, when the file keeps its sections and the note among them.
bool ReadDevice(const Fields& file, std::string& device, std::string& reason) {
    const uint32_t tableOffset = file.Word(elf::kSectionTableField);
    const uint16_t count = file.Half(elf::kSectionCountField);
    const uint16_t namesIndex = file.Half(elf::kSectionNamesIndexField);
    if (tableOffset == 0 || count == 0 || namesIndex == elf::kNoSection) {
        return true;
    }
    if (!CheckTable(file, "section header", tableOffset, count,
                    file.Half(elf::kSectionEntrySizeField), elf::kSectionEntrySize, reason)) {
        return false;
    }
    if (namesIndex >= count) {
        return Refuse(reason, "the section name table is section " + std::to_string(namesIndex) +
                                  " of " + std::to_string(count));
    }
    const auto section = [&](uint16_t index) {
        return tableOffset + size_t{index} * elf::kSectionEntrySize;
    };
    const auto contents = [&](uint16_t index, std::string_view& bytes) {
        const uint32_t offset = file.Word(section(index) + elf::kSectionOffsetField);
        const uint32_t size = file.Word(section(index) + elf::kSectionSizeField);
        if (!file.Holds(offset, size)) {
            return Refuse(reason, "section " + std::to_string(index) +
                                      " runs past the end of the file: is it cut short?");
        }
        bytes = file.Range(offset, size);
        return true;
    };
    std::string_view names;
    if (!contents(namesIndex, names)) {
        return false;
    }
    for (uint16_t index = 1; index < count; ++index) {
        const uint32_t nameOffset = file.Word(section(index) + elf::kSectionNameField);
        const size_t nameEnd = names.find('\0', nameOffset);
        if (nameOffset >= names.size() || nameEnd == std::string_view::npos) {
            return Refuse(reason, "the name of section " + std::to_string(index) +
                                      " lies outside the section name table");
        }
        if (names.substr(nameOffset, nameEnd - nameOffset) != elf::kDeviceNoteSection ||
            file.Word(section(index) + elf::kSectionTypeField) != elf::kSectionNote) {
            continue;
        }
        std::string_view note;
        return contents(index, note) && ReadDeviceNote(note, device, reason);
    }
    return true;
}

}  // namespace

bool IsElf(std::string_view contents) {
    return contents.substr(0, elf::kMagicSize) == std::string_view(elf::kMagic, elf::kMagicSize);
}

bool ReadElf(std::string_view contents, ElfProgram& program, std::string& reason) {
    program = {};
    const Fields file(contents);
    if (!IsElf(contents)) {
        return Refuse(reason, "not an ELF file");
    }
    return CheckHeader(file, reason) && ReadSegments(file, program, reason) &&
           ReadDevice(file, program.device, reason);
}
