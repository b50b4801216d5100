// SPDX-License-Identifier: MIT
// Blinks an LED on PB0 of an ATmega8 at 1 MHz (the factory clock), half a second on, half off.

#define F_CPU 1000000UL

#include <avr/io.h>
#include <util/delay.h>

int main(void) {
    DDRB |= _BV(DDB0);
    for (;;) {
        PORTB ^= _BV(PORTB0);
        _delay_ms(500);
    }
}
