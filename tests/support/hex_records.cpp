// SPDX-License-Identifier: MIT
#include "support/hex_records.h"

#include <algorithm>
#include <cstdio>

std::string Record(uint8_t type, uint16_t address, const Bytes& data) {
    char field[16];
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                  type);
    std::string line = field;
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFFu) + type;
    for (uint8_t byte : data) {
        std::snprintf(field, sizeof field, "%02X", byte);
        line += field;
        sum += byte;
    }
    std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + field;
}

std::string DataRecord(uint16_t address, const Bytes& data) {
    return Record(0x00, address, data);
}

std::string EndRecord() {
    return Record(0x01, 0, {});
}

std::string HexText(const Bytes& data) {
    std::string text;
    for (size_t start = 0; start < data.size(); start += kHexTextRecordBytes) {
        const size_t end = std::min(start + kHexTextRecordBytes, data.size());
        const Bytes record(data.begin() + static_cast<long>(start),
                           data.begin() + static_cast<long>(end));
        text += DataRecord(static_cast<uint16_t>(start), record) + "\n";
    }
    return text + EndRecord() + "\n";
}
