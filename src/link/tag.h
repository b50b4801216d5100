// SPDX-License-Identifier: MIT
#pragma once
// What our own bootloader adds to the frames every bootloader speaks (docs/protocol2.md): the
// tag behind the first three data bytes of its answer to 'I', and the commands the tag offers.
// A host uses any of it only after it has seen the tag.

#include <cstddef>
#include <cstdint>

namespace tag {

constexpr size_t kMinLength = 12;  // data bytes of an 'i' reply that carries the tag
constexpr size_t kSignatureAt = 3;
constexpr uint8_t kSignature[] = {0x5A, 0x6B};  // "Zk"
constexpr size_t kLevelAt = 5;
constexpr size_t kCapabilitiesAt = 6;
constexpr size_t kApplicationSizeAt = 7;  // 2 bytes
constexpr size_t kFastestRateAt = 9;      // 3 bytes
// With kCanAddressSessions: the board's address as the wake-up library keeps it in the EEPROM
// (0 when none is stored).
constexpr size_t kBoardAddressAt = 12;
constexpr uint8_t kFirstTaggedLevel = 2;
constexpr uint8_t kOurLevel = 2;  // what our bootloader and the virtual target speak

// The capability bits.
constexpr uint8_t kCanWritePageAt = 1 << 0;
constexpr uint8_t kCanChecksum = 1 << 1;
constexpr uint8_t kCanSwitchRate = 1 << 2;
constexpr uint8_t kCanEraseAhead = 1 << 3;
constexpr uint8_t kCanReadPage = 1 << 4;
constexpr uint8_t kCanSetAddress = 1 << 5;
// The next frame may be sent before the reply to the one before it: two in flight, never three.
constexpr uint8_t kCanOverlapFrames = 1 << 6;
// The tag carries the board address, and our frames are taken only in a session opened by our
// 'I' (encryption flag, address) naming that address; a board takes no part in another's.
constexpr uint8_t kCanAddressSessions = 1 << 7;
constexpr size_t kIdentifyAtLength = 2;
constexpr uint8_t kEveryCapability = 0x3F;

// The commands and their replies.
constexpr uint8_t kWritePageAt = 'W';
constexpr uint8_t kPageWritten = 'w';
constexpr uint8_t kChecksum = 'C';
constexpr uint8_t kChecksumReply = 'c';
constexpr uint8_t kReadPage = 'R';
constexpr uint8_t kPageReply = 'r';
constexpr uint8_t kLineRate = 'B';
constexpr uint8_t kBoardAddress = 'A';
constexpr size_t kPageAtHeader = 3;  // page number (2), flags (1)
constexpr size_t kPageAtCrc = 2;
constexpr uint8_t kEraseNextPage = 1 << 0;  // 'W' flag: erase page + 1 after the reply

// The frames' own check: CRC-16 with the polynomial 0x1021 from 0xFFFF, unreflected:
// "123456789" gives 0x29B1.
constexpr uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc = 0xFFFF) {
    for (size_t i = 0; i < count; ++i) {
        crc = static_cast<uint16_t>(crc ^ bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? crc << 1 ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

// What "verified" and "unchanged" rest on ('C'), independent of the frames' CRC-16 and sum:
// CRC-32C (the Castagnoli polynomial 0x1EDC6F41, reflected 0x82F63B78) from 0xFFFFFFFF with
// no final XOR, so "123456789" gives 0x1CF96D7C (the usual 0xE3069283, inverted).
constexpr uint32_t kCrc32Start = 0xFFFFFFFF;
// 2.00 answered 'C' with the frames' own CRC-16: from this version on 'C' is a check of its own.
constexpr uint16_t kFirstOwnChecksumVersion = 201;
constexpr uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = kCrc32Start) {
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? crc >> 1 ^ 0x82F63B78 : crc >> 1;
        }
    }
    return crc;
}
// A 'C' covers at most this many pages, so that its answer (CRC-32 bit by bit, about 16 us a
// byte at 7.3728 MHz: 70 ms for 32 pages of 128 bytes) comes within a host's reply wait at
// a switched rate.
constexpr unsigned kChecksumPagesAtOnce = 32;
constexpr size_t kChecksumReplyLength = 8;  // first page (2), count (2), CRC-32 (4)

}  // namespace tag
