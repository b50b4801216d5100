// SPDX-License-Identifier: MIT
#pragma once
// The frames a host sends to our bootloader once it has seen the tag in the answer to 'I',
// and their replies (docs/protocol2.md), for the tests of the simulated chip and of the
// virtual target.

#include <cstddef>
#include <cstdint>

#include "host_line.h"

namespace p2 {

constexpr uint8_t kWritePageAt = 'W';
constexpr uint8_t kChecksum = 'C';
constexpr uint8_t kReadPage = 'R';
constexpr uint8_t kLineRate = 'B';
constexpr uint8_t kBoardAddress = 'A';
constexpr uint8_t kPageWritten = 'w';
constexpr uint8_t kChecksumReply = 'c';
constexpr uint8_t kPage = 'r';
constexpr uint8_t kEraseNextPage = 1;
constexpr uint32_t kFastestRate = 921600;

constexpr uint8_t kEveryCapability = 0x3F;
constexpr uint8_t kCanAddressSessions = 0x80;

// The answer to 'I' with the tag: device code, version, signature, level, capabilities, the
// application section's size and the fastest rate; with sessions by address, the board
// address last.
Bytes TaggedInfo(uint8_t deviceCode, uint16_t version, unsigned applicationBytes,
                 uint32_t fastestRate, uint8_t capabilities = kEveryCapability,
                 uint8_t boardAddress = 0);
// Our 'I', sent once the tag has shown sessions by address: the session is for `address`.
Bytes IdentifyAt(uint8_t address, uint8_t encryption = 0);

// CRC-16 with the polynomial 0x1021, from 0xFFFF, unreflected.
uint16_t Crc16(const Bytes& bytes, uint16_t crc = 0xFFFF);
// What 'C' answers: CRC-32C (reflected 0x82F63B78) from 0xFFFFFFFF, no final XOR.
uint32_t Crc32(const Bytes& bytes);
Bytes Word(size_t value);
Bytes WritePageAt(size_t page, const Bytes& data, uint8_t flags = 0);
Bytes PageWritten(size_t page);
Bytes Checksum(size_t first, size_t count);
Bytes ChecksumReply(size_t first, size_t count, const Bytes& pages);
constexpr size_t kChecksumReplyBytes = 12;
Bytes ReadPage(size_t page);
Bytes PageReply(size_t page, const Bytes& data);
// The switch to `baud`, as a divider of the fastest rate.
Bytes SwitchRate(uint32_t baud);
Bytes RateCheck();
Bytes BoardAddress(uint8_t address);

}  // namespace p2
