/* SPDX-License-Identifier: MIT */
/* The chips, one row each: the only place their facts are written. The host's device table,
 * the virtual target, the simulated chip and the tests read it as C++ (src/link/chip_table.h
 * defines ZK_CHIP and includes this file); the firmware build and the main build read the same
 * rows with CMake (chip_table.cmake here), so each row stays on one line, with its fields
 * separated by commas and no comment after it.
 *
 * The columns, in order:
 *   mcu           avr-gcc's -mmcu, also the simulated chip's --mcu and the firmware's file names
 *   alias         the chip's A part, the same die with the same signature, or ""
 *   core          the simavr core that runs it (Debian's has none for the 8515 and 8535: they
 *                 put their UART, EEPROM and self-programming registers at the ATmega8's
 *                 addresses, so its core runs them as long as the firmware polls)
 *   code          the device code our bootloader reports in its answer to 'I'
 *   sig0..sig2    the signature bytes the chip holds
 *   flash         flash bytes
 *   page          flash page bytes
 *   eeprom        EEPROM bytes
 *   ramend        the last RAM address
 *   boot_max      the boot section for BOOTSZ1:0 = 00; each step up halves it
 *   boot          the boot section our bootloader is built for
 *   lfuse         the low fuse for a crystal of 3 to 8 MHz (firmware/README.md)
 *   hfuse_shipped the high fuse as shipped: no boot reset, the largest boot section
 *   hfuse         the high fuse for our build: BOOTSZ for `boot`, BOOTRST programmed
 *   ucsra..ubrrh  the UART's registers, data-space addresses (on these chips UBRRH and UCSRC
 *                 share one, URSEL selecting)
 *   carries       the tag's capability bits: what our build for the chip carries */

#ifndef ZK_CHIP_TABLE_BUILDS
#define ZK_CHIP_TABLE_BUILDS
/* A 1 KiB boot section holds the frames every bootloader takes, pages by number, the checksum
 * and sessions by address; a 2 KiB one all of it. */
#define ZK_BUILD_1K (ZK_CAN_WRITE_PAGE_AT | ZK_CAN_CHECKSUM | ZK_CAN_ADDRESS_SESSIONS)
#define ZK_BUILD_2K (ZK_CAN_WRITE_PAGE_AT | ZK_CAN_CHECKSUM | ZK_CAN_SWITCH_RATE | ZK_CAN_ERASE_AHEAD | ZK_CAN_READ_PAGE | ZK_CAN_SET_BOARD_ADDRESS | ZK_CAN_OVERLAP_FRAMES | ZK_CAN_ADDRESS_SESSIONS)
#endif

/*      mcu           alias        core        code  sig0  sig1  sig2  flash  page eeprom ramend boot_max boot  lfuse hfuse_shipped hfuse ucsra ucsrb ucsrc ubrrl ubrrh carries */
ZK_CHIP("atmega8",    "atmega8a",  "atmega8",  0x62, 0x1E, 0x93, 0x07, 8192,  64,  512,   0x45F, 2048,    1024, 0xFF, 0xD9,         0xDA, 0x2B, 0x2A, 0x40, 0x29, 0x40, ZK_BUILD_1K)
ZK_CHIP("atmega8515", "",          "atmega8",  0x63, 0x1E, 0x93, 0x06, 8192,  64,  512,   0x25F, 2048,    1024, 0xFF, 0xD9,         0xDA, 0x2B, 0x2A, 0x40, 0x29, 0x40, ZK_BUILD_1K)
ZK_CHIP("atmega8535", "",          "atmega8",  0x64, 0x1E, 0x93, 0x08, 8192,  64,  512,   0x25F, 2048,    1024, 0xFF, 0xD9,         0xDA, 0x2B, 0x2A, 0x40, 0x29, 0x40, ZK_BUILD_1K)
ZK_CHIP("atmega16",   "atmega16a", "atmega16", 0x82, 0x1E, 0x94, 0x03, 16384, 128, 512,   0x45F, 2048,    2048, 0xFF, 0x99,         0x98, 0x2B, 0x2A, 0x40, 0x29, 0x40, ZK_BUILD_2K)
ZK_CHIP("atmega32",   "atmega32a", "atmega32", 0x91, 0x1E, 0x95, 0x02, 32768, 128, 1024,  0x85F, 4096,    2048, 0xFF, 0x99,         0x9A, 0x2B, 0x2A, 0x40, 0x29, 0x40, ZK_BUILD_2K)
