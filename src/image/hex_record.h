// SPDX-License-Identifier: MIT
#pragma once
// One Intel HEX record as the file holds it: ':', count, address, type, data, checksum.

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/hex_reader.h"

namespace hex_record {

constexpr uint8_t kData = 0x00;
constexpr uint8_t kEndOfFile = 0x01;
constexpr uint8_t kExtendedSegmentAddress = 0x02;
constexpr uint8_t kStartSegmentAddress = 0x03;
constexpr uint8_t kExtendedLinearAddress = 0x04;
constexpr uint8_t kStartLinearAddress = 0x05;

constexpr char kStart = ':';
constexpr size_t kMaxData = 255;

// Where each field starts, counted in characters from the ':'.
constexpr size_t kCountField = 1;
constexpr size_t kAddressField = 3;
constexpr size_t kTypeField = 7;
constexpr size_t kDataField = 9;

}  // namespace hex_record

struct HexRecord {
    size_t start = 0;  // offset of the ':' in the text
    uint8_t count = 0;
    uint16_t address = 0;
    uint8_t type = 0;
    std::array<uint8_t, hex_record::kMaxData> data{};
};

// The checksum that ends a record, given the sum of its data bytes: the two's complement of
// the low byte of count, address, type and data summed. The reader checks it, the writer
// writes it.
uint8_t RecordChecksum(uint8_t count, uint16_t address, uint8_t type, unsigned dataSum);

// Reads the record whose ':' is under the reader and verifies its checksum; false (with the
// reader's refusal) when a field is not hex digits, the text ends or the checksum is wrong.
bool ReadRecord(HexReader& reader, HexRecord& record);
