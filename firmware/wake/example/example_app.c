// SPDX-License-Identifier: MIT
// An application that takes the wake-up: it greets on its UART at APP_BAUD (from the build),
// blinks PB0 twice a second and hands the chip to the bootloader when the host asks. It keeps
// a watchdog running, as many applications do; built with APP_DOUBLE_SPEED=1 it also runs
// its UART with U2X set. Everything is polled, so it runs on every chip of the family without
// interrupt vectors.

#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/wdt.h>
#include <stdint.h>

#include "wake.h"

#define BAUD APP_BAUD
#include <util/setbaud.h>

#include "uart_8n1.h"

#define TEXT_OF(value) #value
#define NUMBER_TEXT(value) TEXT_OF(value)

enum { BLINK_PRESCALER = 256, BLINKS_PER_SECOND = 4 };

// The wake-up may come at any time, also while the application is sending: every wait on
// the UART watches for it.
static void take_wake_up(void) {
    wdt_reset();
    if (bit_is_set(UCSRA, RXC) && wake_feed(UDR)) {
        wake_enter_bootloader();
    }
}

static void put(uint8_t byte) {
    while (bit_is_clear(UCSRA, UDRE)) {
        take_wake_up();
    }
    UDR = byte;
}

static void put_text(const char* text) {
    for (char c; (c = pgm_read_byte(text)) != '\0'; ++text) {
        put(c);
    }
}

static void put_number(uint8_t value) {
    if (value >= 100) {
        put('0' + value / 100);
    }
    if (value >= 10) {
        put('0' + value / 10 % 10);
    }
    put('0' + value % 10);
}

// With U2X the divider is half as large for the same rate.
static void uart_open(void) {
    uart_open_8n1();
    if (APP_DOUBLE_SPEED) {
        UCSRA = _BV(U2X);
        UBRRL = F_CPU / 8 / APP_BAUD - 1;
    }
}

// Timer 1 in CTC mode raises its compare flag at every toggle of the LED.
static void blink_timer_start(void) {
    OCR1A = F_CPU / BLINK_PRESCALER / BLINKS_PER_SECOND - 1;
    TCCR1B = _BV(WGM12) | _BV(CS12);
}

int main(void) {
    wdt_enable(WDTO_120MS);
    const uint8_t address = wake_stored_address();
    wake_init(address);
    uart_open();
    DDRB |= _BV(PB0);
    blink_timer_start();

    put_text(PSTR("Zentrik example on " CHIP_NAME " at " NUMBER_TEXT(APP_BAUD) " baud, address "));
    put_number(address);
    put_text(PSTR("\r\n"));

    for (;;) {
        take_wake_up();
        if (bit_is_set(TIFR, OCF1A)) {
            TIFR = _BV(OCF1A);
            PORTB ^= _BV(PB0);
        }
    }
}
