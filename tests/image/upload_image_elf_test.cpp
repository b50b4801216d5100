// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "elf_builder.h"
#include "ops/upload_image.h"
#include "ramp.h"
#include "support/scratch_dir.h"

namespace {

// Builds a small ELF program in memory and checks how UploadImage loads or refuses it and how
// IsElfFile recognises it. Program holds 80 bytes of code at 0, four bytes of data stored right
// behind them, and eight bytes at 0x810000 that do not belong to the flash. ProgramImage writes
// out by hand the flash that should result, so the loader is compared with something other than
// itself.
Bytes Program() {
    return BuildElf(
               {.segments = {{.physical = 0, .bytes = Ramp(0x50)},
                             {.physical = 0x50, .bytes = Ramp(4, 0xC0), .virtualAddress = 0x800060},
                             {.physical = 0x810000, .bytes = Ramp(8), .virtualAddress = 0x810000}},
                .device = "atmega16"})
        .bytes;
}

// The flash part is 80 + 4 = 84 bytes, which pads to 128 with pages of 64 as well as of 128. The
// eight bytes at 0x810000 are left out on purpose.
Bytes ProgramImage(size_t pageSize) {
    Bytes image = Ramp(0x50);
    const Bytes data = Ramp(4, 0xC0);
    image.insert(image.end(), data.begin(), data.end());
    image.resize((image.size() + pageSize - 1) / pageSize * pageSize, 0xFF);
    return image;
}

// Whatever the name says and whichever way the lamps or the flags point: converted.
TEST(UploadImageOfElf, ConvertsAnElfFileByItsContent) {
    ScratchDir dir;
    for (const char* name : {"fw.elf", "fw.hex", "fw.bin", "firmware"}) {
        for (const bool convertHex : {false, true}) {
            SCOPED_TRACE(std::string(name) + (convertHex ? " as HEX" : " as raw"));
            const std::string path = dir.Write(name, Program());
            UploadImage image;
            std::string reason;
            ASSERT_TRUE(image.Load(path, convertHex, reason)) << reason;
            EXPECT_TRUE(image.FromElf());
            EXPECT_FALSE(image.FromHex());
            // Stays 0 even when the flag asks for a raw file, because the content decided that
            // this is an ELF file.
            EXPECT_EQ(image.RawLength(), 0u);
            EXPECT_EQ(image.Bytes(64), ProgramImage(64));
            EXPECT_EQ(image.Bytes(128), ProgramImage(128));
            EXPECT_EQ(image.Elf().device, "atmega16");
            EXPECT_EQ(DescribeSkipped(image.Elf().skipped), "EEPROM (8 bytes)");
        }
    }
}

TEST(UploadImageOfElf, RefusesAnElfFileWithTheFileAndTheReason) {
    ScratchDir dir;
    Bytes shortProgram = Program();
    // The ELF header (52 bytes) and three program headers (32 each) take 148 of the 160 bytes
    // left, so the first segment of 80 bytes cannot fit.
    shortProgram.resize(160);
    const struct {
        const char* name;
        Bytes file;
        std::string reason;
    } cases[] = {
        {"cut.elf", shortProgram,
         ": the segment at 0x0000 (80 bytes) runs past the end of the file: is it cut short?"},
        {"eeprom.elf",
         BuildElf(
             {.segments = {{.physical = 0x810000, .bytes = Ramp(8), .virtualAddress = 0x810000}}})
             .bytes,
         ": the ELF file holds nothing for the flash"},
        {"magic.bin", {0x7F, 'E', 'L', 'F'}, ": too short for an ELF header (4 bytes of 52)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.file);
        UploadImage image;
        std::string reason;
        EXPECT_FALSE(image.Load(path, false, reason));
        // Each reason in the table starts with a colon because the loader puts the path in front
        // of it; the whole message is compared, so a change of wording has to be made here too.
        EXPECT_EQ(reason, path + c.reason);
        EXPECT_FALSE(image.FromElf());
    }
}

TEST(UploadImageOfElf, TellsAnElfFileByItsFirstBytes) {
    ScratchDir dir;
    EXPECT_TRUE(IsElfFile(dir.Write("fw.hex", Program())));
    // The four magic bytes alone count as ELF here, although Load refuses such a file as too
    // short: recognising a file and accepting it are separate steps.
    EXPECT_TRUE(IsElfFile(dir.Write("magic", Bytes{0x7F, 'E', 'L', 'F'})));
    EXPECT_FALSE(IsElfFile(dir.Write("fw.bin", Bytes{0x7F, 'E', 'L'})));
    EXPECT_FALSE(IsElfFile(dir.Write("app.hex", std::string(":00000001FF\n"))));
    EXPECT_FALSE(IsElfFile(dir.Write("empty", Bytes{})));
    EXPECT_FALSE(IsElfFile(dir.Path("missing.elf")));
    EXPECT_FALSE(IsElfFile(dir.Path("")));
}

}  // namespace
