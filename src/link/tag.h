// SPDX-License-Identifier: MIT
#pragma once
// What our own bootloader adds to the frames every bootloader speaks (docs/protocol2.md): the
// tag behind the first three data bytes of its answer to 'I', and the commands the tag offers.
// A host uses any of it only after it has seen the tag.

#include <cstddef>
#include <cstdint>

#include "protocol/constants.h"

namespace tag {

constexpr size_t kMinLength = ZK_TAG_LENGTH;  // data bytes of an 'i' reply that carries the tag
constexpr size_t kSignatureAt = ZK_TAG_SIGNATURE_AT;
constexpr uint8_t kSignature[] = {ZK_TAG_SIGNATURE_0, ZK_TAG_SIGNATURE_1};  // "Zk"
constexpr size_t kLevelAt = ZK_TAG_LEVEL_AT;
constexpr size_t kCapabilitiesAt = ZK_TAG_CAPABILITIES_AT;
constexpr size_t kApplicationSizeAt = ZK_TAG_APPLICATION_SIZE_AT;  // 2 bytes
constexpr size_t kFastestRateAt = ZK_TAG_FASTEST_RATE_AT;          // 3 bytes
// With kCanAddressSessions: the board's address as the wake-up library keeps it in the EEPROM
// (0 when none is stored).
constexpr size_t kBoardAddressAt = ZK_TAG_BOARD_ADDRESS_AT;
constexpr uint8_t kFirstTaggedLevel = ZK_FIRST_TAGGED_LEVEL;
constexpr uint8_t kOurLevel = ZK_OUR_LEVEL;  // what our bootloader and the virtual target speak

// The capability bits.
constexpr uint8_t kCanWritePageAt = ZK_CAN_WRITE_PAGE_AT;
constexpr uint8_t kCanChecksum = ZK_CAN_CHECKSUM;
constexpr uint8_t kCanSwitchRate = ZK_CAN_SWITCH_RATE;
constexpr uint8_t kCanEraseAhead = ZK_CAN_ERASE_AHEAD;
constexpr uint8_t kCanReadPage = ZK_CAN_READ_PAGE;
constexpr uint8_t kCanSetAddress = ZK_CAN_SET_BOARD_ADDRESS;
// The next frame may be sent before the reply to the one before it: two in flight, never three.
constexpr uint8_t kCanOverlapFrames = ZK_CAN_OVERLAP_FRAMES;
// The tag carries the board address, and our frames are taken only in a session opened by our
// 'I' (encryption flag, address) naming that address; a board takes no part in another's.
constexpr uint8_t kCanAddressSessions = ZK_CAN_ADDRESS_SESSIONS;
constexpr size_t kIdentifyAtLength = ZK_IDENTIFY_AT_LENGTH;
constexpr uint8_t kEveryCapability = 0x3F;

// The commands and their replies.
constexpr uint8_t kWritePageAt = ZK_CMD_WRITE_PAGE_AT;
constexpr uint8_t kPageWritten = ZK_REPLY_PAGE_WRITTEN;
constexpr uint8_t kChecksum = ZK_CMD_CHECKSUM;
constexpr uint8_t kChecksumReply = ZK_REPLY_CHECKSUM;
constexpr uint8_t kReadPage = ZK_CMD_READ_PAGE;
constexpr uint8_t kPageReply = ZK_REPLY_PAGE;
constexpr uint8_t kLineRate = ZK_CMD_LINE_RATE;
constexpr uint8_t kBoardAddress = ZK_CMD_BOARD_ADDRESS;
constexpr size_t kPageAtHeader = ZK_PAGE_AT_HEADER;  // page number (2), flags (1)
constexpr size_t kPageAtCrc = ZK_PAGE_AT_CRC;
constexpr uint8_t kEraseNextPage =
    1 << ZK_ERASE_NEXT_PAGE_BIT;  // 'W' flag: erase page + 1 after the reply

// The frames' own check: CRC-16 with the polynomial 0x1021 from 0xFFFF, unreflected:
// "123456789" gives 0x29B1.
constexpr uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc = ZK_CRC16_START) {
    for (size_t i = 0; i < count; ++i) {
        crc = static_cast<uint16_t>(crc ^ bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? crc << 1 ^ ZK_CRC16_POLYNOMIAL
                                                            : crc << 1);
        }
    }
    return crc;
}

// What "verified" and "unchanged" rest on ('C'), independent of the frames' CRC-16 and sum:
// CRC-32C (the Castagnoli polynomial 0x1EDC6F41, reflected 0x82F63B78) from 0xFFFFFFFF with
// no final XOR, so "123456789" gives 0x1CF96D7C (the usual 0xE3069283, inverted).
constexpr uint32_t kCrc32Start = ZK_CRC32_START;
// 2.00 answered 'C' with the frames' own CRC-16: from this version on 'C' is a check of its own.
constexpr uint16_t kFirstOwnChecksumVersion = ZK_FIRST_OWN_CHECKSUM_VERSION;
constexpr uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = kCrc32Start) {
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? crc >> 1 ^ ZK_CRC32_POLYNOMIAL_REFLECTED : crc >> 1;
        }
    }
    return crc;
}
// A 'C' covers at most this many pages, so that its answer (CRC-32 bit by bit, about 16 us a
// byte at 7.3728 MHz: 70 ms for 32 pages of 128 bytes) comes within a host's reply wait at
// a switched rate.
constexpr unsigned kChecksumPagesAtOnce = ZK_CHECKSUM_PAGES_AT_ONCE;
constexpr size_t kChecksumReplyLength =
    ZK_CHECKSUM_REPLY_LENGTH;  // first page (2), count (2), CRC-32 (4)

}  // namespace tag
