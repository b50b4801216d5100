// SPDX-License-Identifier: MIT
#include "image/hex_writer.h"

#include <algorithm>
#include <cstdio>

#include "image/hex_record.h"

namespace {

constexpr size_t kRecordBytes = 16;
constexpr uint8_t kErased = 0xFF;

std::string Record(uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
    char field[4];
    unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF) + type;
    std::string line(1, hex_record::kStart);
    std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(count));
    line += field;
    std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(address >> 8));
    line += field;
    std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(address & 0xFF));
    line += field;
    std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(type));
    line += field;
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(field, sizeof field, "%02X", static_cast<unsigned>(data[i]));
        line += field;
        sum += data[i];
    }
    std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + field + "\n";
}

}  // namespace

std::string FlashAsHexText(const uint8_t* bytes, size_t size, uint16_t address) {
    std::string text;
    for (size_t at = 0; at < size; at += kRecordBytes) {
        const size_t count = std::min(kRecordBytes, size - at);
        const bool erased = std::all_of(bytes + at, bytes + at + count,
                                        [](uint8_t byte) { return byte == kErased; });
        if (!erased) {
            text +=
                Record(hex_record::kData, static_cast<uint16_t>(address + at), bytes + at, count);
        }
    }
    if (text.empty() && size > 0) {
        text = Record(hex_record::kData, address, bytes, std::min(kRecordBytes, size));
    }
    return text + Record(hex_record::kEndOfFile, 0, nullptr, 0);
}
