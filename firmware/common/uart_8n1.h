// SPDX-License-Identifier: MIT
#ifndef ZENTRIK_UART_8N1_H
#define ZENTRIK_UART_8N1_H
// UART0 on at BAUD, 8N1, for polling. Include after defining BAUD and including
// <util/setbaud.h>, which works out the divider for F_CPU.
// Every register is written in full: the code before (an application that handed over) may
// have left any bit set, U2X or MPCM in UCSRA say, and either would change what is received.

#include <avr/io.h>

static inline void uart_open_8n1(void) {
    UCSRA = USE_2X ? _BV(U2X) : 0;
    UBRRH = UBRRH_VALUE;
    UBRRL = UBRRL_VALUE;
    UCSRC = _BV(URSEL) | _BV(UCSZ1) | _BV(UCSZ0);
    UCSRB = _BV(RXEN) | _BV(TXEN);
}

#endif
