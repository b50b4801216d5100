// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>

#include "elf_builder.h"
#include "image/elf_image.h"
#include "image/elf_reader.h"
#include "ramp.h"

namespace {

struct Converted {
    bool ok = false;
    std::string reason;
    ElfImageInfo info;
    std::unique_ptr<FlashImage> flash = std::make_unique<FlashImage>();
};

Converted Convert(const Bytes& file) {
    Converted result;
    const std::string_view contents(reinterpret_cast<const char*>(file.data()), file.size());
    result.ok = ElfToFlash(contents, *result.flash, result.info, result.reason);
    return result;
}

Bytes FlashBytes(const FlashImage& flash, size_t length) {
    return {flash.Bytes(), flash.Bytes() + length};
}

// The flash a test expects: `length` erased bytes with each run placed at its address.
Bytes Flash(size_t length, const std::vector<std::pair<size_t, Bytes>>& runs) {
    Bytes image(length, 0xFF);
    for (const auto& [address, bytes] : runs) {
        std::ranges::copy(bytes, image.begin() + static_cast<long>(address));
    }
    return image;
}

// .text from 0, .data's initial values after it (run in RAM from 0x800060), .bss.
ElfSpec LinkedProgram() {
    return {
        .segments = {
            {.physical = 0, .bytes = Ramp(0x4A)},
            {.physical = 0x4A, .bytes = Ramp(12, 0xA0), .virtualAddress = 0x800060},
            {.physical = 0x80006C, .bytes = {}, .virtualAddress = 0x80006C, .extraMemory = 13}}};
}

TEST(ElfImage, PlacesEachLoadSegmentAtItsLoadAddress) {
    const struct {
        const char* name;
        ElfSpec spec;
        size_t length;  // of the image in pages of 64
        Bytes flash;
        std::string device;
    } cases[] = {
        {"text, data after it, bss", LinkedProgram(), 128,
         Flash(128, {{0, Ramp(0x4A)}, {0x4A, Ramp(12, 0xA0)}}), "atmega8"},
        {"segments out of order with a gap between them",
         {.segments = {{.physical = 0x100, .bytes = Ramp(4, 0x40)},
                       {.physical = 0, .bytes = Ramp(2)}},
          .device = "atmega32"},
         0x140,
         Flash(0x140, {{0, Ramp(2)}, {0x100, Ramp(4, 0x40)}}),
         "atmega32"},
        {"a segment that is not loadable is no flash",
         {.segments = {{.physical = 0, .bytes = Ramp(8)},
                       {.physical = 0x40,
                        .bytes = Ramp(8),
                        .virtualAddress = 0x40,
                        .extraMemory = 0,
                        .type = 4}}},
         64,
         Flash(64, {{0, Ramp(8)}}),
         "atmega8"},
        {"no device note",
         {.segments = {{.physical = 0, .bytes = Ramp(8)}}, .device = std::nullopt},
         64,
         Flash(64, {{0, Ramp(8)}}),
         ""},
        {"up to the last byte of the 64 KiB",
         {.segments = {{.physical = 0xFFF0, .bytes = Ramp(16)}}},
         0x10000,
         Flash(0x10000, {{0xFFF0, Ramp(16)}}),
         "atmega8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted result = Convert(BuildElf(c.spec).bytes);
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(result.flash->ImageLength(64), c.length);
        EXPECT_EQ(FlashBytes(*result.flash, c.length), c.flash);
        EXPECT_EQ(result.info.device, c.device);
        EXPECT_TRUE(result.info.skipped.empty());
    }
}

// The bootloader writes flash only: the other memories' data is left out, and said.
TEST(ElfImage, LeavesOutWhatIsForTheOtherMemoriesAndListsIt) {
    ElfSpec spec = LinkedProgram();
    spec.segments.push_back({.physical = 0x810000, .bytes = Ramp(16), .virtualAddress = 0x810000});
    spec.segments.push_back(
        {.physical = 0x820000, .bytes = {0xE4, 0xD9}, .virtualAddress = 0x820000});
    spec.segments.push_back({.physical = 0x810020, .bytes = Ramp(4), .virtualAddress = 0x810020});
    spec.segments.push_back({.physical = 0x830000, .bytes = {0xFC}, .virtualAddress = 0x830000});
    spec.segments.push_back(
        {.physical = 0x840000, .bytes = {0x07, 0x93, 0x1E}, .virtualAddress = 0x840000});
    const Converted result = Convert(BuildElf(spec).bytes);
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(FlashBytes(*result.flash, 128),
              Flash(128, {{0, Ramp(0x4A)}, {0x4A, Ramp(12, 0xA0)}}));
    EXPECT_EQ(DescribeSkipped(result.info.skipped),
              "EEPROM (20 bytes), fuses (2 bytes), lock bits (1 byte) and signature (3 bytes)");
}

TEST(ElfImage, RefusesWhatIsNoWellFormedAvrProgramOrDoesNotFit) {
    const auto withSegments = [](std::vector<ElfSegmentSpec> segments) {
        return BuildElf({.segments = std::move(segments)}).bytes;
    };
    const auto changed = [](const std::function<void(ElfSpec&)>& change) {
        ElfSpec spec = LinkedProgram();
        change(spec);
        return BuildElf(spec).bytes;
    };
    const auto damaged = [](const std::function<void(BuiltElf&)>& damage) {
        BuiltElf built = BuildElf(LinkedProgram());
        damage(built);
        return built.bytes;
    };
    const struct {
        const char* name;
        Bytes file;
        std::string reason;
    } cases[] = {
        {"64-bit", changed([](ElfSpec& spec) { spec.elfClass = 2; }),
         "a 64-bit ELF file; AVR programs are 32-bit ELF"},
        {"big-endian", changed([](ElfSpec& spec) { spec.encoding = 2; }),
         "a big-endian ELF file; AVR programs are little-endian"},
        {"another machine", changed([](ElfSpec& spec) { spec.machine = 62; }),
         "an ELF file for x86-64 (machine 62), not for AVR (machine 83)"},
        {"an object file", changed([](ElfSpec& spec) { spec.type = 1; }),
         "an object file, not a linked program: upload the linked ELF file"},
        {"header cut short", damaged([](BuiltElf& elf) { elf.bytes.resize(40); }),
         "too short for an ELF header (40 bytes of 52)"},
        {"program headers cut short", damaged([](BuiltElf& elf) { elf.bytes.resize(52 + 40); }),
         "program header table runs past the end of the file"},
        {"program headers of another size",
         damaged([](BuiltElf& elf) { PutHalf(elf.bytes, 42, 16); }),
         "program header entries of 16 bytes, not 32"},
        {"segment cut short",
         damaged([](BuiltElf& elf) { elf.bytes.resize(elf.segmentData + 0x20); }),
         "the segment at 0x0000 (74 bytes) runs past the end of the file: is it cut short?"},
        {"overlapping segments",
         withSegments(
             {{.physical = 0x40, .bytes = Ramp(16)}, {.physical = 0x00, .bytes = Ramp(0x41)}}),
         "the segment at 0x0000 (65 bytes) and the segment at 0x0040 (16 bytes) overlap"},
        {"past 0xFFFF", withSegments({{.physical = 0xFFF0, .bytes = Ramp(17)}}),
         "the segment at 0xFFF0 (17 bytes) runs past address 0xFFFF"},
        {"past the 64 KiB", withSegments({{.physical = 0x10000, .bytes = Ramp(2)}}),
         "the segment at 0x10000 (2 bytes) lies past the 64 KiB of flash that an image can hold"},
        {"initial values linked into RAM", withSegments({{.physical = 0x800060, .bytes = Ramp(2)}}),
         "the segment at 0x800060 (2 bytes) loads into RAM, not into flash"},
        {"EEPROM data running into the fuses",
         withSegments({{.physical = 0x81FFFF, .bytes = Ramp(2)}}),
         "the segment at 0x81FFFF (2 bytes) runs past the end of the EEPROM"},
        {"no memory of an AVR", withSegments({{.physical = 0x900000, .bytes = Ramp(2)}}),
         "the segment at 0x900000 (2 bytes) is in no memory of an AVR chip"},
        {"section headers cut short",
         damaged([](BuiltElf& elf) { elf.bytes.resize(elf.sectionTable + 50); }),
         "section header table runs past the end of the file"},
        {"name table index out of range", damaged([](BuiltElf& elf) { PutHalf(elf.bytes, 50, 7); }),
         "the section name table is section 7 of 3"},
        {"note of another owner",
         damaged([](BuiltElf& elf) { elf.bytes[elf.noteOffset + 12] = 'X'; }),
         "the device note (.note.gnu.avr.deviceinfo) is not avr-gcc's"},
        {"note's name offset past its strings",
         damaged([](BuiltElf& elf) { PutWord(elf.bytes, elf.noteOffset + 16 + 28, 40); }),
         "the device note (.note.gnu.avr.deviceinfo) holds no chip name"},
        {"note cut short",
         damaged([](BuiltElf& elf) { PutWord(elf.bytes, elf.noteOffset + 4, 400); }),
         "the device note (.note.gnu.avr.deviceinfo) runs past its section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted result = Convert(c.file);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, c.reason);
    }
}

TEST(ElfImage, IsElfByTheMagicAlone) {
    EXPECT_TRUE(
        IsElf(std::string_view("\x7F"
                               "ELF",
                               4)));
    EXPECT_TRUE(
        IsElf(std::string_view("\x7F"
                               "ELF\x02\x02",
                               6)));
    EXPECT_FALSE(
        IsElf(std::string_view("\x7F"
                               "EL",
                               3)));
    EXPECT_FALSE(IsElf(":00000001FF\n"));
    EXPECT_FALSE(IsElf(""));
}

}  // namespace
