; SPDX-License-Identifier: MIT
; The bootloader's two ways in. With BOOTRST programmed a reset starts at the first word of the
; boot section; an application that took the wake-up jumps to the last word of the flash, which
; lies in the boot section whatever its size, so the application needs to know nothing of it.
; No start-up files are linked (their vector table would only take room): these sections stand
; in for them, around the ones libgcc adds to clear .bss and copy .data. r24 passes how the
; bootloader was entered.

#include <avr/io.h>

    .section .vectors, "ax", @progbits
    .global reset_entry
reset_entry:
    ldi r24, 0
    rjmp start

    .section .wake_vector, "ax", @progbits
    .global wake_vector
wake_vector:
    rjmp woken

    .section .init0, "ax", @progbits
woken:
    ldi r24, 1
start:

    .section .init2, "ax", @progbits
    clr r1
    out _SFR_IO_ADDR(SREG), r1
    ldi r28, lo8(RAMEND)
    ldi r29, hi8(RAMEND)
    out _SFR_IO_ADDR(SPH), r29
    out _SFR_IO_ADDR(SPL), r28

    .section .init9, "ax", @progbits
    rjmp bootloader
