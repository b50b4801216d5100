// SPDX-License-Identifier: MIT
#include "image/hex_writer.h"

#include <algorithm>
#include <cstdio>

#include "image/flash_page.h"
#include "image/hex_record.h"

namespace {

constexpr size_t kRecordBytes = 16;

std::string Record(uint8_t type, uint16_t address, const uint8_t* data, size_t count) {
    char field[4];
    unsigned dataSum = 0;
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
        dataSum += data[i];
    }
    std::snprintf(field, sizeof field, "%02X",
                  RecordChecksum(static_cast<uint8_t>(count), address, type, dataSum));
    return line + field + "\n";
}

}  // namespace

std::string FlashAsHexText(const uint8_t* bytes, size_t size, uint16_t address) {
    std::string text;
    for (size_t at = 0; at < size; at += kRecordBytes) {
        const size_t count = std::min(kRecordBytes, size - at);
        const bool erased = std::all_of(bytes + at, bytes + at + count,
                                        [](uint8_t byte) { return byte == kErasedByte; });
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
