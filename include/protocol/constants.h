/* SPDX-License-Identifier: MIT */
/* The numbers of the bootloader protocol (docs/protocol2.md): frame codes, lengths, the tag and
 * its capability bits, the checks and the time limits. One file for our bootloader (assembly,
 * through avr-gcc's preprocessor), the wake-up library (C) and the host and the virtual target
 * (C++, src/link/frame.h and tag.h wrap them in typed constants), so the two sides cannot
 * drift. Plain #defines of plain numbers and block comments only: the assembler takes no casts
 * or suffixes. */
#ifndef ZENTRIK_PROTOCOL_CONSTANTS_H
#define ZENTRIK_PROTOCOL_CONSTANTS_H

/* A frame, the same in both directions: ZK_FRAME_START, code, length n, n data bytes, the sum
 * of code, length and data modulo 256. */
#define ZK_FRAME_START 0x01
#define ZK_FRAME_OVERHEAD 4 /* start, code, length, sum */
#define ZK_BASE_BAUD 9600   /* where every session starts, 8N1 */

/* The commands every bootloader of these boards takes. */
#define ZK_CMD_IDENTIFY 'I' /* n 1: the encryption flag */
#define ZK_CMD_WRITE_PAGE 'P'
#define ZK_CMD_REPEAT '4' /* repeat the last reply */
#define ZK_CMD_JUMP 'J'
#define ZK_IDENTIFY_LENGTH 1

/* The replies. */
#define ZK_REPLY_ACK '3'
#define ZK_REPLY_NAK '4'
#define ZK_REPLY_INFO 'i'

/* The debug request: five fixed bytes that read as a '+' frame with a wrong sum followed by one
 * more byte, answered by a block of ZK_DEBUG_HEADER_SIZE bytes and the whole EEPROM. */
#define ZK_DEBUG_CODE '+'
#define ZK_DEBUG_LENGTH 0
#define ZK_DEBUG_CHECKSUM 0x00
#define ZK_DEBUG_LAST 'B'
#define ZK_DEBUG_HEADER_SIZE 16

/* The wake-up an application takes at its own rate: ESC and the keyword (address 0), or ESC,
 * 'u' and three decimal digits (addresses 1 to ZK_MAX_ADDRESS). */
#define ZK_WAKE_ESCAPE 0x1B
#define ZK_WAKE_KEYWORD "upd_new_sw" /* sent without its terminating zero */
#define ZK_WAKE_ADDRESSED 'u'
#define ZK_MAX_ADDRESS 255

/* Our tag, after the device code and version in the answer to 'I'. */
#define ZK_TAG_LENGTH 12                /* data bytes of an 'i' reply that carries the tag */
#define ZK_TAG_LENGTH_WITH_ADDRESS 13   /* with ZK_CAN_ADDRESS_SESSIONS */
#define ZK_TAG_SIGNATURE_AT 3
#define ZK_TAG_SIGNATURE_0 0x5A /* 'Z' */
#define ZK_TAG_SIGNATURE_1 0x6B /* 'k' */
#define ZK_TAG_LEVEL_AT 5
#define ZK_TAG_CAPABILITIES_AT 6
#define ZK_TAG_APPLICATION_SIZE_AT 7 /* 2 bytes */
#define ZK_TAG_FASTEST_RATE_AT 9     /* 3 bytes */
#define ZK_TAG_BOARD_ADDRESS_AT 12   /* with ZK_CAN_ADDRESS_SESSIONS; 0 when none is stored */
#define ZK_FIRST_TAGGED_LEVEL 2
#define ZK_OUR_LEVEL 2

/* The capability bits of the tag. */
#define ZK_CAN_WRITE_PAGE_AT (1 << 0)
#define ZK_CAN_CHECKSUM (1 << 1)
#define ZK_CAN_SWITCH_RATE (1 << 2)
#define ZK_CAN_ERASE_AHEAD (1 << 3)
#define ZK_CAN_READ_PAGE (1 << 4)
#define ZK_CAN_SET_BOARD_ADDRESS (1 << 5)
#define ZK_CAN_OVERLAP_FRAMES (1 << 6)   /* two frames in flight, never three */
#define ZK_CAN_ADDRESS_SESSIONS (1 << 7) /* our frames only in a session our 'I' named */

/* Our commands, their lengths and replies. */
#define ZK_IDENTIFY_AT_LENGTH 2 /* our 'I': the encryption flag, the board address */
#define ZK_CMD_WRITE_PAGE_AT 'W' /* page number (2), flags (1), the page, CRC-16 (2) */
#define ZK_PAGE_AT_HEADER 3
#define ZK_PAGE_AT_CRC 2
#define ZK_ERASE_NEXT_PAGE_BIT 0 /* of the flags: erase page + 1 after the reply */
#define ZK_REPLY_PAGE_WRITTEN 'w'
#define ZK_CMD_CHECKSUM 'C' /* first page (2), page count (2) */
#define ZK_CHECKSUM_LENGTH 4
#define ZK_REPLY_CHECKSUM 'c'
#define ZK_CHECKSUM_REPLY_LENGTH 8 /* first page (2), count (2), CRC-32 (4) */
#define ZK_CMD_READ_PAGE 'R' /* page number (2) */
#define ZK_READ_PAGE_LENGTH 2
#define ZK_REPLY_PAGE 'r'
#define ZK_CMD_LINE_RATE 'B' /* n 1: the divider; n 0: the check at the new rate */
#define ZK_CMD_BOARD_ADDRESS 'A' /* n 1: the address */

/* The frames' own check of 'W': CRC-16, polynomial 0x1021 from 0xFFFF, unreflected, no final
 * XOR ("123456789" gives 0x29B1). */
#define ZK_CRC16_POLYNOMIAL 0x1021
#define ZK_CRC16_START 0xFFFF
/* What 'C' answers: CRC-32C, the Castagnoli polynomial 0x1EDC6F41 reflected, from all ones, no
 * final XOR ("123456789" gives 0x1CF96D7C). */
#define ZK_CRC32_POLYNOMIAL_REFLECTED 0x82F63B78
#define ZK_CRC32_START 0xFFFFFFFF
/* 2.00 answered 'C' with the frames' own CRC-16: from this version on 'C' is a check of its
 * own. In hundredths, as the tag carries the version. */
#define ZK_FIRST_OWN_CHECKSUM_VERSION 201
/* A host asks 'C' for at most this many pages, so that the answer comes within its wait. */
#define ZK_CHECKSUM_PAGES_AT_ONCE 32

/* The bootloader's time limits. A frame whose next byte does not come within this is dropped. */
#define ZK_FRAME_GAP_MS 200
/* After an external reset it listens this long (between frames) for an 'I'. */
#define ZK_RESET_WINDOW_MS 500
/* At a switched rate, this long without a frame puts it back at ZK_BASE_BAUD. */
#define ZK_RATE_IDLE_MS 500

#endif
