// SPDX-License-Identifier: MIT
// The firmware's README, as the package ships it, gives each chip's boot section, fuses and
// ISP command: what a user types into a programmer must be what the chip table builds for.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "link/chip_table.h"
#include "support/file_contents.h"
#include "support/paths.h"

namespace {

// "ATmega8" for "atmega8".
std::string ChipTitle(const ChipFacts& chip) {
    return "ATmega" + std::string(chip.mcu + 6);
}

unsigned BootSizeSetting(const ChipFacts& chip) {
    unsigned setting = 0;
    while (chip.BootBytesFor(setting) != chip.bootBytes) {
        ++setting;
    }
    return setting;
}

// The start of the chip's row in the fuse table.
std::string FuseRow(const ChipFacts& chip) {
    const unsigned setting = BootSizeSetting(chip);
    char row[128];
    std::snprintf(row, sizeof row, "| %s | 0x%04X-0x%04X | %u%u (%u words) | `0x%02X` | `0x%02X` |",
                  ChipTitle(chip).c_str(), static_cast<unsigned>(chip.BootStart()),
                  static_cast<unsigned>(chip.flashBytes - 1), setting >> 1, setting & 1,
                  unsigned{chip.bootBytes} / 2, unsigned{chip.highFuse}, unsigned{chip.lowFuse});
    return row;
}

// The line that names the chip's bootloader file, its runs of spaces (the column padding)
// made one.
std::string LineNaming(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) {
        return {};
    }
    const size_t begin = text.rfind('\n', at) + 1;
    const std::string line = text.substr(begin, text.find('\n', at) - begin);
    std::string single;
    for (const char c : line) {
        if (c != ' ' || single.empty() || single.back() != ' ') {
            single += c;
        }
    }
    return single;
}

TEST(FirmwareReadme, EveryChipsFusesAndIspCommandAreThoseOfTheChipTable) {
    const std::string readme = ReadText(test_paths::SourceDir() + "/firmware/README.md");
    ASSERT_FALSE(readme.empty());
    for (const ChipFacts& chip : Chips()) {
        SCOPED_TRACE(chip.mcu);
        EXPECT_NE(readme.find(FuseRow(chip)), std::string::npos) << FuseRow(chip);
        const std::string file = "bootloader-" + std::string(chip.mcu) + ".hex:i";
        char isp[64];
        std::snprintf(isp, sizeof isp, "%s -U hfuse:w:0x%02X:m", file.c_str(),
                      unsigned{chip.highFuse});
        EXPECT_NE(LineNaming(readme, file).find(isp), std::string::npos)
            << LineNaming(readme, file);
    }
}

}  // namespace
