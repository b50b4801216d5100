// SPDX-License-Identifier: MIT
#ifndef ZENTRIK_WAKE_H
#define ZENTRIK_WAKE_H
// Lets an application hand the chip to the bootloader when the host asks for it: feed every
// byte the application's UART receives, at the application's own baud rate, to wake_feed(),
// and call wake_enter_bootloader() when it says so. The host sends the bootloader's first
// frame 20 ms after the wake-up, so poll the UART (or take its interrupt) often enough to see
// every byte, and hand over within a few milliseconds.

#include <stdbool.h>
#include <stdint.h>

// Address 0 answers the plain wake-up, ESC "upd_new_sw"; 1 to 255 only ESC 'u' followed by
// the address in three decimal digits, so that targets can share one line.
void wake_init(uint8_t address);

// True once the whole wake-up for this target has come; any other byte starts over.
bool wake_feed(uint8_t byte);

// Interrupts off, the UART stopped, then the bootloader; it starts the application again
// from address 0 when the host is done.
__attribute__((noreturn)) void wake_enter_bootloader(void);

// The address kept in the last two bytes of the EEPROM, the address and then its complement,
// so one image serves every target on a shared line. 0 when they hold no address (an erased
// EEPROM reads 0xFF 0xFF). The byte before them belongs to our bootloader (it marks whether
// page 0 may be started): the application must leave the last three bytes alone.
uint8_t wake_stored_address(void);

#endif
