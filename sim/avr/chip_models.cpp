// SPDX-License-Identifier: MIT
#include "chip_models.h"

namespace {

constexpr std::array<uint16_t, 4> kSmallBoot = {2048, 1024, 512, 256};
constexpr std::array<uint16_t, 4> kLargeBoot = {4096, 2048, 1024, 512};

constexpr ChipModel kChips[] = {
    {"atmega8", "atmega8", 0x45F, 8 * 1024, 512, 64, 0xFF, 0xD9, kSmallBoot},
    {"atmega16", "atmega16", 0x45F, 16 * 1024, 512, 128, 0xFF, 0x99, kSmallBoot},
    {"atmega32", "atmega32", 0x85F, 32 * 1024, 1024, 128, 0xFF, 0x99, kLargeBoot},
    {"atmega8515", "atmega8", 0x25F, 8 * 1024, 512, 64, 0xFF, 0xD9, kSmallBoot},
    {"atmega8535", "atmega8", 0x25F, 8 * 1024, 512, 64, 0xFF, 0xD9, kSmallBoot},
};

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
