// SPDX-License-Identifier: MIT
#include "chip_cases.h"

#include <stdexcept>

#include "link/chip_table.h"

namespace {

ChipCase CaseOf(const ChipFacts& chip) {
    return {chip.mcu,           std::string("Device: ") + chip.Label(),
            chip.deviceCode,    chip.pageBytes,
            chip.flashBytes,    chip.eepromBytes,
            static_cast<uint16_t>(chip.BootStart()), chip.lowFuse,
            chip.highFuse,      chip.capabilities};
}

}  // namespace

const std::vector<ChipCase>& AllChips() {
    static const std::vector<ChipCase> kChips = [] {
        std::vector<ChipCase> chips;
        for (const ChipFacts& chip : Chips()) {
            chips.push_back(CaseOf(chip));
        }
        return chips;
    }();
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
