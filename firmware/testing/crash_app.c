// SPDX-License-Identifier: MIT
// An application that crashes: it greets, then stores past the end of the RAM, which stops
// the simulated core as a real one runs off its rails. No watchdog brings it back; only a
// reset does. Built for the tests.

#include <avr/io.h>
#include <avr/pgmspace.h>

#define BAUD APP_BAUD
#include <util/setbaud.h>

#include "uart_8n1.h"

int main(void) {
    uart_open_8n1();
    for (const char* text = PSTR("Zentrik crash application on " CHIP_NAME "\r\n");
         pgm_read_byte(text) != '\0'; ++text) {
        loop_until_bit_is_set(UCSRA, UDRE);
        UDR = pgm_read_byte(text);
    }
    // The greeting whole on the line before the core stops.
    loop_until_bit_is_set(UCSRA, TXC);
    __asm__ volatile("sts 0xFFFF, r1");
    for (;;) {
    }
}
