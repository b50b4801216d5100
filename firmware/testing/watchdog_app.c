// SPDX-License-Identifier: MIT
// An application that hangs, as a crashed one does, and is started again by its watchdog every
// 15 ms. It greets with the reset causes it finds in MCUCSR (leaving them there), so a test sees
// what the bootloader passed on and how often the application starts. Built for the tests.

#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/wdt.h>
#include <stdint.h>

#define BAUD APP_BAUD
#include <util/setbaud.h>

#include "uart_8n1.h"

static void put(char c) {
    loop_until_bit_is_set(UCSRA, UDRE);
    UDR = c;
}

static void put_hex_digit(uint8_t value) {
    put(value < 10 ? '0' + value : 'A' + value - 10);
}

int main(void) {
    const uint8_t causes = MCUCSR;
    uart_open_8n1();
    for (const char* text = PSTR("Zentrik watchdog application on " CHIP_NAME ", reset causes 0x");
         pgm_read_byte(text) != '\0'; ++text) {
        put(pgm_read_byte(text));
    }
    put_hex_digit(causes >> 4);
    put_hex_digit(causes & 0x0F);
    put('\r');
    put('\n');
    wdt_enable(WDTO_15MS);
    for (;;) {
    }
}
