// SPDX-License-Identifier: MIT
#include "elf_builder.h"

namespace {

constexpr size_t kHeaderSize = 52;
constexpr size_t kProgramEntrySize = 32;
constexpr size_t kSectionEntrySize = 40;
constexpr uint32_t kSectionNote = 7;
constexpr uint32_t kSectionStrings = 3;

void Append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

void AppendWord(Bytes& bytes, uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutWord(bytes, bytes.size() - 4, value);
}

void Align(Bytes& bytes) {
    bytes.resize((bytes.size() + 3) / 4 * 4);
}

// avr-gcc's note: six memory words, the string offset table (its size, the name's offset)
// and the strings, which start with an empty one.
Bytes DeviceNote(const std::string& device) {
    Bytes description;
    for (const uint32_t word : {0u, 0x2000u, 0x60u, 0x400u, 0u, 0x200u, 8u, 1u}) {
        AppendWord(description, word);
    }
    description.push_back(0);
    Append(description, Bytes(device.begin(), device.end()));
    description.push_back(0);
    Bytes note;
    AppendWord(note, 4);
    AppendWord(note, static_cast<uint32_t>(description.size()));
    AppendWord(note, 1);
    Append(note, {'A', 'V', 'R', 0});
    Append(note, description);
    Align(note);
    return note;
}

void PutSection(Bytes& bytes, size_t entry, uint32_t name, uint32_t type, size_t offset,
                size_t size) {
    PutWord(bytes, entry, name);
    PutWord(bytes, entry + 4, type);
    PutWord(bytes, entry + 16, static_cast<uint32_t>(offset));
    PutWord(bytes, entry + 20, static_cast<uint32_t>(size));
}

}  // namespace

void PutWord(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void PutHalf(Bytes& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

BuiltElf BuildElf(const ElfSpec& spec) {
    BuiltElf built;
    Bytes& bytes = built.bytes;
    bytes.assign(kHeaderSize + kProgramEntrySize * spec.segments.size(), 0);
    bytes[0] = 0x7F;
    bytes[1] = 'E';
    bytes[2] = 'L';
    bytes[3] = 'F';
    bytes[4] = spec.elfClass;
    bytes[5] = spec.encoding;
    bytes[6] = 1;
    PutHalf(bytes, 16, spec.type);
    PutHalf(bytes, 18, spec.machine);
    PutWord(bytes, 20, 1);
    PutWord(bytes, 28, kHeaderSize);
    PutHalf(bytes, 40, kHeaderSize);
    PutHalf(bytes, 42, kProgramEntrySize);
    PutHalf(bytes, 44, static_cast<uint16_t>(spec.segments.size()));

    built.segmentData = bytes.size();
    for (size_t i = 0; i < spec.segments.size(); ++i) {
        const ElfSegmentSpec& segment = spec.segments[i];
        const size_t entry = kHeaderSize + i * kProgramEntrySize;
        PutWord(bytes, entry, segment.type);
        PutWord(bytes, entry + 4, static_cast<uint32_t>(bytes.size()));
        PutWord(bytes, entry + 8, segment.virtualAddress);
        PutWord(bytes, entry + 12, segment.physical);
        PutWord(bytes, entry + 16, static_cast<uint32_t>(segment.bytes.size()));
        PutWord(bytes, entry + 20,
                static_cast<uint32_t>(segment.bytes.size()) + segment.extraMemory);
        Append(bytes, segment.bytes);
    }
    Align(bytes);

    const std::string noteName = ".note.gnu.avr.deviceinfo";
    Bytes names = {0};
    Append(names, Bytes(noteName.begin(), noteName.end()));
    names.push_back(0);
    const uint32_t namesName = static_cast<uint32_t>(names.size());
    Append(names, {'.', 's', 'h', 's', 't', 'r', 't', 'a', 'b', 0});

    size_t noteSize = 0;
    if (spec.device) {
        built.noteOffset = bytes.size();
        const Bytes note = DeviceNote(*spec.device);
        noteSize = note.size();
        Append(bytes, note);
    }
    const size_t namesOffset = bytes.size();
    Append(bytes, names);
    Align(bytes);

    // The null section, the note when there is one, the name table.
    const uint16_t sections = spec.device ? 3 : 2;
    built.sectionTable = bytes.size();
    bytes.resize(bytes.size() + sections * kSectionEntrySize, 0);
    size_t entry = built.sectionTable + kSectionEntrySize;
    if (spec.device) {
        PutSection(bytes, entry, 1, kSectionNote, built.noteOffset, noteSize);
        entry += kSectionEntrySize;
    }
    PutSection(bytes, entry, namesName, kSectionStrings, namesOffset, names.size());
    PutWord(bytes, 32, static_cast<uint32_t>(built.sectionTable));
    PutHalf(bytes, 46, kSectionEntrySize);
    PutHalf(bytes, 48, sections);
    PutHalf(bytes, 50, static_cast<uint16_t>(sections - 1));
    return built;
}
