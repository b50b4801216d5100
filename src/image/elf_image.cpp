// SPDX-License-Identifier: MIT
#include "image/elf_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "image/elf_reader.h"

namespace {

// The address spaces in which avr-gcc's linker places each memory of the chip.
constexpr uint32_t kRamStart = 0x800000;
constexpr uint32_t kEepromStart = 0x810000;
constexpr uint32_t kMemoriesEnd = 0x860000;
constexpr uint32_t kMemorySpan = 0x10000;
constexpr const char* kOtherMemories[] = {"EEPROM", "fuses", "lock bits", "signature",
                                          "user signature"};

std::string Where(const ElfSegment& segment) {
    char text[64];
    std::snprintf(text, sizeof text, "the segment at 0x%04X (%zu bytes)",
                  static_cast<unsigned>(segment.address), segment.bytes.size());
    return text;
}

bool Refuse(std::string& reason, std::string why) {
    reason = std::move(why);
    return false;
}

void NoteSkipped(std::vector<SkippedMemory>& skipped, const char* memory, size_t bytes) {
    const auto same = std::ranges::find(skipped, memory, &SkippedMemory::memory);
    if (same == skipped.end()) {
        skipped.push_back({memory, bytes});
    } else {
        same->bytes += bytes;
    }
}

// Flash segments into `flash`, the others noted or refused.
bool Classify(const ElfSegment& segment, std::vector<ElfSegment>& flash, ElfImageInfo& info,
              std::string& reason) {
    const uint64_t end = uint64_t{segment.address} + segment.bytes.size();
    if (segment.address < FlashImage::kAddressSpace) {
        if (end > FlashImage::kAddressSpace) {
            return Refuse(reason, Where(segment) + " runs past address 0xFFFF");
        }
        flash.push_back(segment);
        return true;
    }
    if (segment.address < kRamStart) {
        return Refuse(reason,
                      Where(segment) + " lies past the 64 KiB of flash that an image can hold");
    }
    if (segment.address < kEepromStart) {
        return Refuse(reason, Where(segment) + " loads into RAM, not into flash");
    }
    if (end > kMemoriesEnd) {
        return Refuse(reason, Where(segment) + " is in no memory of an AVR chip");
    }
    const uint32_t memory = (segment.address - kEepromStart) / kMemorySpan;
    if ((end - 1 - kEepromStart) / kMemorySpan != memory) {
        return Refuse(reason,
                      Where(segment) + " runs past the end of the " + kOtherMemories[memory]);
    }
    NoteSkipped(info.skipped, kOtherMemories[memory], segment.bytes.size());
    return true;
}

bool RefuseOverlaps(std::vector<ElfSegment>& flash, std::string& reason) {
    std::ranges::sort(flash, {}, &ElfSegment::address);
    for (size_t i = 1; i < flash.size(); ++i) {
        if (flash[i].address < flash[i - 1].address + flash[i - 1].bytes.size()) {
            return Refuse(reason, Where(flash[i - 1]) + " and " + Where(flash[i]) + " overlap");
        }
    }
    return true;
}

}  // namespace

bool ElfToFlash(std::string_view contents, FlashImage& image, ElfImageInfo& info,
                std::string& reason) {
    info = {};
    ElfProgram program;
    if (!ReadElf(contents, program, reason)) {
        return false;
    }
    info.device = program.device;
    std::vector<ElfSegment> flash;
    for (const ElfSegment& segment : program.segments) {
        if (!Classify(segment, flash, info, reason)) {
            return false;
        }
    }
    if (!RefuseOverlaps(flash, reason)) {
        return false;
    }
    for (const ElfSegment& segment : flash) {
        image.Place(static_cast<uint16_t>(segment.address),
                    reinterpret_cast<const uint8_t*>(segment.bytes.data()), segment.bytes.size());
    }
    return true;
}

std::string DescribeSkipped(const std::vector<SkippedMemory>& skipped) {
    std::string text;
    for (size_t i = 0; i < skipped.size(); ++i) {
        if (i > 0) {
            text += i + 1 == skipped.size() ? " and " : ", ";
        }
        text += skipped[i].memory + " (" + std::to_string(skipped[i].bytes) +
                (skipped[i].bytes == 1 ? " byte)" : " bytes)");
    }
    return text;
}
