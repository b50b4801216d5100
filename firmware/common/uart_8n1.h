#ifndef ZENTRIK_UART_8N1_H
#define ZENTRIK_UART_8N1_H
// UART0 on at BAUD, 8N1, for polling. Include after defining BAUD and including
// <util/setbaud.h>, which works out the divider for F_CPU.

#include <avr/io.h>

static inline void uart_open_8n1(void) {
    UBRRH = UBRRH_VALUE;
    UBRRL = UBRRL_VALUE;
#if USE_2X
    UCSRA = _BV(U2X);
#endif
    UCSRC = _BV(URSEL) | _BV(UCSZ1) | _BV(UCSZ0);
    UCSRB = _BV(RXEN) | _BV(TXEN);
}

#endif
