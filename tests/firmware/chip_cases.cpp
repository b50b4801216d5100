// SPDX-License-Identifier: MIT
#include "chip_cases.h"

#include <stdexcept>

#include "link/tag.h"

namespace {

// What fits in the 1 KiB boot section of the 8 KiB chips, and what the 2 KiB one of the 16 and
// 32 holds.
constexpr uint8_t kSmallBuild = tag::kCanWritePageAt | tag::kCanChecksum | tag::kCanAddressSessions;
constexpr uint8_t kFullBuild = tag::kCanWritePageAt | tag::kCanChecksum | tag::kCanSwitchRate |
                               tag::kCanEraseAhead | tag::kCanReadPage | tag::kCanSetAddress |
                               tag::kCanOverlapFrames | tag::kCanAddressSessions;

}  // namespace

const std::vector<ChipCase>& AllChips() {
    static const std::vector<ChipCase> kChips = {
        {"atmega8", "Device: mega8", 0x62, 64, 8192, 512, 0x1C00, 0xFF, 0xDA, kSmallBuild},
        {"atmega16", "Device: mega16", 0x82, 128, 16384, 512, 0x3800, 0xFF, 0x98, kFullBuild},
        {"atmega32", "Device: mega32", 0x91, 128, 32768, 1024, 0x7800, 0xFF, 0x9A, kFullBuild},
        {"atmega8515", "Device: mega8515", 0x63, 64, 8192, 512, 0x1C00, 0xFF, 0xDA, kSmallBuild},
        {"atmega8535", "Device: mega8535", 0x64, 64, 8192, 512, 0x1C00, 0xFF, 0xDA, kSmallBuild},
    };
    return kChips;
}

const ChipCase& Chip(const std::string& mcu) {
    for (const ChipCase& chip : AllChips()) {
        if (mcu == chip.mcu) {
            return chip;
        }
    }
    throw std::invalid_argument("no chip " + mcu);
}

void PrintTo(const ChipCase& chip, std::ostream* out) {
    *out << chip.mcu;
}

std::string ChipName(const testing::TestParamInfo<ChipCase>& chip) {
    return chip.param.mcu;
}

namespace firmware_paths {

std::string AvrExe() {
    return ZENTRIK_AVR_EXE;
}

std::string Bootloader(const ChipCase& chip) {
    return std::string(ZENTRIK_FIRMWARE_DIR) + "/bootloader-" + chip.mcu + ".hex";
}

std::string Example(const ChipCase& chip, uint32_t baud) {
    return std::string(ZENTRIK_FIRMWARE_DIR) + "/example-" + chip.mcu + "-" + std::to_string(baud) +
           ".hex";
}

std::string ExampleDoubleSpeed(const ChipCase& chip) {
    return std::string(ZENTRIK_FIRMWARE_DIR) + "/example-" + chip.mcu + "-115200-u2x.hex";
}

std::string DeafApplication(const ChipCase& chip) {
    return std::string(ZENTRIK_FIRMWARE_DIR) + "/deaf-" + chip.mcu + ".hex";
}

std::string CrashApplication(const ChipCase& chip) {
    return std::string(ZENTRIK_FIRMWARE_DIR) + "/crash-" + chip.mcu + ".hex";
}

std::string WatchdogApplication(const ChipCase& chip) {
    return std::string(ZENTRIK_FIRMWARE_DIR) + "/watchdog-" + chip.mcu + ".hex";
}

}  // namespace firmware_paths
