// SPDX-License-Identifier: MIT
#include "image/hex_record.h"

#include <cstdio>

namespace {

std::string ChecksumReason(uint8_t expected, uint8_t found) {
    char text[64];
    std::snprintf(text, sizeof text, "bad checksum: 0x%02X, where the record needs 0x%02X", found,
                  expected);
    return text;
}

}  // namespace

uint8_t RecordChecksum(uint8_t count, uint16_t address, uint8_t type, unsigned dataSum) {
    const unsigned sum = count + (address >> 8) + (address & 0xFF) + type + dataSum;
    return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

bool ReadRecord(HexReader& reader, HexRecord& record) {
    record.start = reader.Offset();
    reader.Skip();
    if (!reader.ReadHexByte(record.count) || !reader.ReadHexWord(record.address) ||
        !reader.ReadHexByte(record.type)) {
        return false;
    }
    unsigned dataSum = 0;
    if (!reader.ReadHexBytes(record.data.data(), record.count, dataSum)) {
        return false;
    }
    const size_t checksumOffset = reader.Offset();
    uint8_t checksum = 0;
    if (!reader.ReadHexByte(checksum)) {
        return false;
    }
    const uint8_t expected = RecordChecksum(record.count, record.address, record.type, dataSum);
    if (checksum != expected) {
        return reader.Refuse(ChecksumReason(expected, checksum), checksumOffset);
    }
    return true;
}
