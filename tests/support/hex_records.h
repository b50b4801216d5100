// SPDX-License-Identifier: MIT
#pragma once
// Intel HEX text with the checksums computed, for the conversion's tests and benchmark.

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/bytes.h"

// One record as a line without its line end: ":LLAAAATT<data>CC".
std::string Record(uint8_t type, uint16_t address, const Bytes& data);
std::string DataRecord(uint16_t address, const Bytes& data);
std::string EndRecord();  // ":00000001FF"

// What the AVR toolchain writes: 16 data bytes a record.
constexpr size_t kHexTextRecordBytes = 16;
// `data` (at most 64 KiB) from address 0 as records of kHexTextRecordBytes, then the end record,
// each line ended by "\n".
std::string HexText(const Bytes& data);
