// SPDX-License-Identifier: MIT
#include "cli/debug_block.h"

#include <cstdio>

#include "link/device_table.h"
#include "ops/debug_download.h"
#include "ops/labels.h"

namespace {

// Where our bootloader puts each field of its header.
constexpr size_t kDeviceCodeAt = 1;
constexpr size_t kVersionAt = 2;
constexpr size_t kPageSizeAt = 4;
constexpr size_t kBootStartAt = 5;
constexpr size_t kResetCausesAt = 9;
constexpr size_t kEntryAt = 10;
constexpr size_t kLowFuseAt = 11;
constexpr size_t kHighFuseAt = 12;
constexpr size_t kLockBitsAt = 13;
constexpr size_t kPagesWrittenAt = 14;
constexpr size_t kEncryptedAt = 15;
constexpr size_t kBytesPerLine = 16;

struct ResetCause {
    uint8_t bit;
    const char* name;
};
// MCUCSR's reset flags.
constexpr ResetCause kResetCauses[] = {
    {0x01, "power-on"}, {0x02, "external reset"}, {0x04, "brown-out"}, {0x08, "watchdog"}};

unsigned Word(const std::vector<uint8_t>& block, size_t at) {
    return block[at] + 256u * block[at + 1];
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string Field(const char* name, const std::string& value) {
    char text[160];
    std::snprintf(text, sizeof text, "%-18s%s\n", name, value.c_str());
    return text;
}

std::string ResetCausesText(uint8_t flags) {
    std::string text;
    for (const ResetCause& cause : kResetCauses) {
        if ((flags & cause.bit) != 0) {
            text += (text.empty() ? "" : ", ") + std::string(cause.name);
        }
    }
    return Hex(flags, 2) + (text.empty() ? " (none)" : " (" + text + ")");
}

bool IsOurs(const std::vector<uint8_t>& block) {
    const std::optional<AnnouncedLength> announced =
        AnnouncedDebugLength(block.data(), block.size());
    return announced && announced->exact && announced->bytes == block.size() &&
           block.size() >= kOurDebugHeaderBytes;
}

}  // namespace

std::string HexListing(const std::vector<uint8_t>& bytes, size_t from) {
    std::string text;
    std::string previous;
    bool skipping = false;
    for (size_t line = from; line < bytes.size(); line += kBytesPerLine) {
        std::string hex;
        for (size_t i = line; i < line + kBytesPerLine && i < bytes.size(); ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02x", bytes[i]);
            hex += byte;
        }
        const bool last = line + kBytesPerLine >= bytes.size();
        if (hex == previous && !last) {
            if (!skipping) {
                text += "*\n";
                skipping = true;
            }
            continue;
        }
        char offset[16];
        std::snprintf(offset, sizeof offset, "%04lx", static_cast<unsigned long>(line - from));
        text += offset + (" " + hex) + "\n";
        previous = hex;
        skipping = false;
    }
    return text;
}

std::string DescribeDebugBlock(const std::string& name, const std::vector<uint8_t>& block) {
    if (!IsOurs(block)) {
        return name + ": " + std::to_string(block.size()) +
               " bytes, not our bootloader's debug block; as hex:\n" + HexListing(block);
    }
    const unsigned eeprom = Word(block, kOurDebugEepromSizeAt);
    std::string text =
        name + ": our bootloader's debug block, " + std::to_string(block.size()) + " bytes\n";
    text += Field("device", DeviceNameAndCode(block[kDeviceCodeAt]));
    text += Field("bootloader", VersionNumberText(static_cast<uint16_t>(Word(block, kVersionAt))));
    text += Field("page size", std::to_string(block[kPageSizeAt]) + " bytes");
    text += Field("boot section at", Hex(Word(block, kBootStartAt), 4));
    text += Field("reset causes", ResetCausesText(block[kResetCausesAt]));
    text += Field("entered by", block[kEntryAt] == 0   ? "a reset"
                                : block[kEntryAt] == 1 ? "the wake-up"
                                                       : "? (" + Hex(block[kEntryAt], 2) + ")");
    text += Field("low fuse", Hex(block[kLowFuseAt], 2));
    text += Field("high fuse", Hex(block[kHighFuseAt], 2));
    text += Field("lock bits", Hex(block[kLockBitsAt], 2));
    text += Field("pages written", std::to_string(block[kPagesWrittenAt]) + " since the last I");
    text += Field("encrypted image", block[kEncryptedAt] != 0 ? "asked for" : "no");
    text += Field("EEPROM", std::to_string(eeprom) + " bytes:");
    return text + HexListing(block, kOurDebugHeaderBytes);
}
