// SPDX-License-Identifier: MIT
// The ELF files avr-gcc linked in this build (firmware/) against the HEX files avr-objcopy
// made of them: the same flash, and the chip the startup code recorded.
#include <gtest/gtest.h>

#include "ops/upload_image.h"

namespace {

const char* const kChips[] = {"atmega8", "atmega8515", "atmega8535", "atmega16", "atmega32"};

std::string FirmwareFile(const std::string& name) {
    return std::string(ZENTRIK_FIRMWARE_DIR) + "/" + name;
}

TEST(ElfOfTheToolchain, GivesTheFlashOfItsHexFileAndNamesItsChip) {
    for (const std::string chip : kChips) {
        // The example keeps initial values of .data after its code; the bootloader sits at the
        // top of the flash with its wake-up vector apart, and is linked without startup code.
        const struct {
            std::string program;
            std::string device;
        } programs[] = {{"example-" + chip + "-9600", chip}, {"bootloader-" + chip, ""}};
        for (const auto& program : programs) {
            SCOPED_TRACE(program.program);
            UploadImage elf;
            UploadImage hex;
            std::string reason;
            ASSERT_TRUE(elf.Load(FirmwareFile(program.program + ".elf"), false, reason)) << reason;
            ASSERT_TRUE(hex.Load(FirmwareFile(program.program + ".hex"), true, reason)) << reason;
            EXPECT_TRUE(elf.FromElf());
            EXPECT_EQ(elf.Elf().device, program.device);
            EXPECT_TRUE(elf.Elf().skipped.empty());
            for (const unsigned pageSize : {64u, 128u}) {
                EXPECT_EQ(elf.Bytes(pageSize), hex.Bytes(pageSize)) << "pages of " << pageSize;
            }
        }
    }
}

}  // namespace
