// SPDX-License-Identifier: MIT
#pragma once
// The bootloader's frames and replies as the tests on the simulated chip send and expect them.

#include <chrono>
#include <vector>

#include "chip_cases.h"
#include "host_line.h"

inline Bytes Identify(uint8_t encryption = 0) {
    return Frame(frame::kIdentify, {encryption});
}

// Device code and version, then the tag: signature, level, what the bootloader can do, the
// application section's size and the fastest rate it switches to (F_CPU / 8).
inline Bytes InfoReply(const ChipCase& chip) {
    constexpr uint32_t kFastestRate = 921600;
    return Frame(REPLY_INFO, {chip.deviceCode, kBootloaderVersion & 0xFF, kBootloaderVersion >> 8,
                              'Z', 'k', 2, 0x3F, static_cast<uint8_t>(chip.bootStart & 0xFF),
                              static_cast<uint8_t>(chip.bootStart >> 8), kFastestRate & 0xFF,
                              (kFastestRate >> 8) & 0xFF, kFastestRate >> 16});
}
constexpr size_t kInfoReplyBytes = 16;

// The frames a host sends once it has seen the tag, and their replies.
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

// CRC-16 with the polynomial 0x1021, from 0xFFFF, unreflected.
uint16_t Crc16(const Bytes& bytes, uint16_t crc = 0xFFFF);
Bytes Word(size_t value);
Bytes WritePageAt(size_t page, const Bytes& data, uint8_t flags = 0);
Bytes PageWritten(size_t page);
Bytes Checksum(size_t first, size_t count);
Bytes ChecksumReply(size_t first, size_t count, const Bytes& pages);
Bytes ReadPage(size_t page);
Bytes PageReply(size_t page, const Bytes& data);
// The switch to `baud`, as a divider of the fastest rate.
Bytes SwitchRate(uint32_t baud);
Bytes RateCheck();
Bytes BoardAddress(uint8_t address);

}  // namespace p2

inline Bytes DebugRequest() {
    return Bytes(std::begin(frame::kDebugRequest), std::end(frame::kDebugRequest));
}

// The debug block's length: its 16-byte header and the whole EEPROM.
inline size_t DebugBlockBytes(const ChipCase& chip) {
    return 16 + chip.eepromBytes;
}

// The example application at 9600 as the host sends it: whole pages from page 0.
std::vector<Bytes> ExamplePages(const ChipCase& chip);

// What a host does while someone presses reset: an identify every 50 ms until one gets the
// answer to 'I' (the bytes on their way at the press are lost, and what follows them may read
// as a frame of its own). The answer, or nothing after 2 s.
Bytes IdentifyUntilAnswered(HostLine& line);
