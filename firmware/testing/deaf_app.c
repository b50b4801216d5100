// SPDX-License-Identifier: MIT
// An application that never hands the chip over: no wake-up library, its UART at APP_BAUD for
// its own use, deaf to the host. Only a reset brings the chip back to the bootloader. It
// greets once, so a test can tell each start.

#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdint.h>

#define BAUD APP_BAUD
#include <util/setbaud.h>

#include "uart_8n1.h"

#define TEXT_OF(value) #value
#define NUMBER_TEXT(value) TEXT_OF(value)

static void put_text(const char* text) {
    for (char c; (c = pgm_read_byte(text)) != '\0'; ++text) {
        loop_until_bit_is_set(UCSRA, UDRE);
        UDR = c;
    }
}

int main(void) {
    uart_open_8n1();
    put_text(PSTR("Zentrik deaf application on " CHIP_NAME " at " NUMBER_TEXT(APP_BAUD) "\r\n"));
    for (;;) {
    }
}
