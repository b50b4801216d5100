// SPDX-License-Identifier: MIT
#include "chip_models.h"

#include "link/chip_table.h"

namespace {

constexpr ChipModel ModelOf(const ChipFacts& chip) {
    return {chip.mcu,
            chip.core,
            chip.ramEnd,
            chip.flashBytes,
            chip.eepromBytes,
            chip.pageBytes,
            chip.lowFuse,
            chip.shippedHighFuse,
            {chip.BootBytesFor(0), chip.BootBytesFor(1), chip.BootBytesFor(2), chip.BootBytesFor(3)}};
}

// Every chip of the one table.
constexpr auto kChips = [] {
    std::array<ChipModel, std::size(kChipTable)> chips{};
    for (size_t i = 0; i < chips.size(); ++i) {
        chips[i] = ModelOf(kChipTable[i]);
    }
    return chips;
}();

}  // namespace

const ChipModel* FindChip(const std::string& name) {
    for (const ChipModel& chip : kChips) {
        if (name == chip.name) {
            return &chip;
        }
    }
    return nullptr;
}

std::string ChipNames() {
    std::string names;
    for (const ChipModel& chip : kChips) {
        names += (names.empty() ? "" : ", ") + std::string(chip.name);
    }
    return names;
}

int BootSizeSetting(const ChipModel& chip, uint32_t address) {
    for (int setting = 0; setting < 4; ++setting) {
        if (address == chip.flashBytes - chip.bootBytes[static_cast<size_t>(setting)]) {
            return setting;
        }
    }
    return -1;
}
