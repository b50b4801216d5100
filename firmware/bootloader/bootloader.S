; SPDX-License-Identifier: MIT
; The serial bootloader of the ATmega8, 16, 32, 8515 and 8535: frames at 9600 8N1 on the polled
; UART, flash pages written in order from page 0 ('P') or by their number ('W'), never past the
; application section, and a checksum over it ('C'); where the boot section has the room also
; read-back ('R'), a faster line rate ('B'), the wake-up library's board address ('A'), the
; erase ahead and a second frame read while one is handled (docs/protocol2.md). The build gives
; DEVICE_CODE, BOOT_START, BOOT_SECTION_BYTES, BOOTLOADER_VERSION (in hundredths) and F_CPU.
;
; Written in assembly because in C the same rules took half as much room again as the 1 KiB
; boot section of the 8 KiB chips has: here the whole state lives in registers, and every
; routine says which registers it uses.

#include <avr/io.h>

#include "protocol/constants.h"

#define IO(reg) _SFR_IO_ADDR(reg)

; What goes in is chosen by the room the boot section gives: a 1 KiB one holds the frames every
; bootloader takes, pages by number and the checksum; a 2 KiB one all of it.
#if BOOT_SECTION_BYTES >= 2048
#define ROOMY 1
#else
#define ROOMY 0
#endif
#define HAVE_ERASE_AHEAD ROOMY
#define HAVE_READ_PAGE ROOMY
#define HAVE_LINE_RATE ROOMY
#define HAVE_BOARD_ADDRESS ROOMY
#define HAVE_OVERLAP ROOMY
; The board address in the tag and sessions by address: 84 bytes that the 1 KiB section lacks.
#define HAVE_ADDRESS_SESSIONS ROOMY

#if BOOT_START + BOOT_SECTION_BYTES != FLASHEND + 1
#error "the boot section ends the flash"
#endif

#define PAGE SPM_PAGESIZE
#define APPLICATION_PAGES (BOOT_START / PAGE)
#if APPLICATION_PAGES > 255
#error "pages are counted in 8 bits"
#endif

; 9600 baud, with U2X only where the crystal needs it (within 2 %).
#define BAUD ZK_BASE_BAUD
#define UBRR_1X ((F_CPU + 8 * BAUD) / (16 * BAUD) - 1)
#define UBRR_2X ((F_CPU + 4 * BAUD) / (8 * BAUD) - 1)
#if 100 * F_CPU / (16 * (UBRR_1X + 1)) <= 102 * BAUD && 100 * F_CPU / (16 * (UBRR_1X + 1)) >= 98 * BAUD
#define UBRR_9600 UBRR_1X
#define UCSRA_9600 0
#elif 100 * F_CPU / (8 * (UBRR_2X + 1)) <= 102 * BAUD && 100 * F_CPU / (8 * (UBRR_2X + 1)) >= 98 * BAUD
#define UBRR_9600 UBRR_2X
#define UCSRA_9600 (1 << U2X)
#else
#error "9600 baud is more than 2 % off at this F_CPU"
#endif
#define FASTEST_RATE (F_CPU / 8)  /* U2X with a divider of 1 */

; Frames: the codes, lengths and tag bits are the protocol's, in the header the host reads too.
#define PAGE_AT_LENGTH (ZK_PAGE_AT_HEADER + PAGE + ZK_PAGE_AT_CRC)
#if HAVE_ADDRESS_SESSIONS
#define INFO_LENGTH ZK_TAG_LENGTH_WITH_ADDRESS  /* the tag's last byte is the board address */
#else
#define INFO_LENGTH ZK_TAG_LENGTH
#endif
#define CAPABILITIES (ZK_CAN_WRITE_PAGE_AT | ZK_CAN_CHECKSUM | HAVE_LINE_RATE * ZK_CAN_SWITCH_RATE | \
    HAVE_ERASE_AHEAD * ZK_CAN_ERASE_AHEAD | HAVE_READ_PAGE * ZK_CAN_READ_PAGE | \
    HAVE_BOARD_ADDRESS * ZK_CAN_SET_BOARD_ADDRESS | HAVE_OVERLAP * ZK_CAN_OVERLAP_FRAMES | \
    HAVE_ADDRESS_SESSIONS * ZK_CAN_ADDRESS_SESSIONS)

; Every time limit is counted by Timer 1 running at F_CPU / 1024 (7200 ticks a second at
; 7.3728 MHz), so it holds whatever the polling costs and however fast the line is.
#define TICKS(ms) ((F_CPU / 1024 * (ms) + 999) / 1000)
#define TIMER_CLOCK_1024 ((1 << CS12) | (1 << CS10))
; A frame whose next byte does not come within ZK_FRAME_GAP_MS is dropped. Well below the
; host's 1000 ms wait for a reply, so its follow-up frame finds the bootloader listening again.
; The limit in whole 256 ticks of the timer's high byte: 213 ms at 7.3728 MHz.
#define FRAME_GAP_STEPS ((TICKS(ZK_FRAME_GAP_MS) + 255) / 256)
; After an external reset the bootloader listens this long for an 'I' before it starts the
; application: "press reset, then check" reaches any board, whatever its application does.
#define RESET_WINDOW_TICKS TICKS(ZK_RESET_WINDOW_MS)
; At a rate other than 9600 a line this long without a frame goes back to 9600, so a host that
; lost the switch, or a new host, always finds the bootloader at 9600.
#define RATE_IDLE_TICKS TICKS(ZK_RATE_IDLE_MS)

; Self-programming commands (SPMCR values).
#define SPM_FILL (1 << SPMEN)
#define SPM_ERASE ((1 << PGERS) | (1 << SPMEN))
#define SPM_WRITE ((1 << PGWRT) | (1 << SPMEN))
#define SPM_READ_FUSES ((1 << BLBSET) | (1 << SPMEN))
#define SPM_RWW_ENABLE ((1 << RWWSRE) | (1 << SPMEN))
; Where the fuse and lock bytes appear to LPM after SPM_READ_FUSES.
#define FUSE_LOW_Z 0
#define LOCK_BITS_Z 1
#define FUSE_HIGH_Z 3

; WDCE, named WDTOE on the ATmega16 and 32.
#define WATCHDOG_CHANGE_ENABLE (1 << 4)

; Page 0 holds the application's reset vector, and a power cut while a page is erased or
; written leaves a torn page, each bit from before or after. So whether a reset may start
; the application is kept apart from the flash, in the EEPROM byte below the wake-up
; library's board address (the last two): PAGE0_UNTRUSTED from before the first page of an
; upload is touched until a 'J' after a clean end, with page 0 known whole, writes it back;
; anything else (the erased EEPROM's 0xFF, a torn write of either value) trusts page 0.
; Written twice an upload: the EEPROM's 100,000 writes outlast the flash's 10,000.
#define PAGE0_MARKER (E2END - 2)
#define PAGE0_UNTRUSTED 0x00
#define PAGE0_WHOLE 0xFF

; The state, in registers for the whole run (nothing else uses them):
; r16 flags:
#define CLEAN_END 0        /* the last reply ended an upload cleanly: only then does 'J' commit */
#define STALLED 1          /* the frame being read stalled */
#define INTO_APPLICATION 2 /* entered by a reset with an application there: the window applies */
#define MARK_UNTRUSTED 3   /* the EEPROM's mark says PAGE0_UNTRUSTED */
#define PAGE0_DOUBTFUL 4   /* page 0 may be torn: marked untrusted at entry, or its write failed */
; The line holds another board's session (an 'I' named another address, or one of our frames
; came outside a session of ours): every frame but a good 'I' goes unanswered and undone, so
; that this board neither writes what is meant for that one nor garbles its replies.
#define QUIET 5
; r17 the session. Pages count from the 'I' that opened it; without one (after a reset in the
; middle of an upload, say) a page would land at the wrong address. A refused 'J' closes it.
#define SESSION_ENCRYPTED 0 /* the debug block's flag: pages are refused, there is no key */
#define SESSION_PLAIN 1     /* open for pages: an 'I' that asked for no encryption */
#define SESSION_CLOSED 2
#define SESSION_ADDRESSED 3 /* opened by our 'I' naming this board: our own frames are taken */
; r3 the next page of 'P'; r4 MCUCSR at entry; r5 0 entered by a reset, 1 by a wake-up; r6 the
; reply a follow-up repeats (ACK, NAK or the answer to 'I'); r8 the page erased ahead plus one
; (0 for none); r9 the line rate (below); r10:r11 what is left of the window after an external
; reset; r14, r15 where the ring is written and read. Timer 1 starts from 0 at the end of each
; frame and at each byte of one.
; Scratch: r0 (r1 is 0), r18-r31. X (r26:r27) belongs to `pump` alone.
#define RATE_BASE 0 /* r9 is cleared for it */
#define RATE_UNCONFIRMED 1
#define RATE_CONFIRMED 2

#if HAVE_OVERLAP
#define PUMP rcall pump
#else
#define PUMP wdr
#endif

    .section .bss
; A frame's data, and the data of the reply to it, made in place.
; 256 bytes, so that any length fits.
frame_data:
    .skip 256
#if HAVE_OVERLAP
; Every wait reads the line into this ring, so a host may send the next frame while this one
; is programmed, summed or answered. It holds a whole frame and then some; the host never has
; more than two in flight. 256 bytes, so that its 8-bit indices wrap by themselves.
ring:
    .skip 256
#endif

; Every UART register it relies on is written in full: an application that handed over may
; have left U2X, MPCM or another format set. Uses r24.
; A register that takes 0 is written from r1, which saves the load.
.macro OUT_CONSTANT reg, value
.if \value
    ldi r24, \value
    out IO(\reg), r24
.else
    out IO(\reg), r1
.endif
.endm
.macro LINE_AT_BASE_RATE
    OUT_CONSTANT UCSRA, UCSRA_9600
    OUT_CONSTANT UBRRH, (UBRR_9600 >> 8)
    ldi r24, lo8(UBRR_9600)
    out IO(UBRRL), r24
    ldi r24, (1 << URSEL) | (1 << UCSZ1) | (1 << UCSZ0)
    out IO(UCSRC), r24
    ldi r24, (1 << RXEN) | (1 << TXEN)
    out IO(UCSRB), r24
.endm

    .text
; With BOOTRST programmed a reset starts at the first word of the boot section; an application
; that took the wake-up jumps to the last word of the flash (.wake_vector), which lies in the
; boot section whatever its size, so the application needs to know nothing of it.
    .global reset_entry
reset_entry:
    clr r5
    rjmp start
woken:
    clr r5
    inc r5
start:
    clr r1
    out IO(SREG), r1
    ldi r28, lo8(RAMEND)
    ldi r29, hi8(RAMEND)
    out IO(SPH), r29
    out IO(SPL), r28
    in r4, IO(MCUCSR)
    clr r16
    rcall application_present
    breq 1f
    sbrc r5, 0
    rjmp 1f
    ori r16, 1 << INTO_APPLICATION
    ; Power-on, brown-out and watchdog resets start the application at once.
    sbrs r4, EXTRF
    rjmp start_application
1:
    ; Cleared once taken, so that a later watchdog or brown-out reset opens no window.
    mov r24, r4
    andi r24, ~(1 << EXTRF)
    out IO(MCUCSR), r24
    ; An application's watchdog would cut the session short. Interrupts are off, so nothing
    ; comes between the two writes of the timed sequence.
    ldi r24, WATCHDOG_CHANGE_ENABLE | (1 << WDE)
    out IO(WDTCR), r24
    out IO(WDTCR), r1
    clr r17
    clr r3
#if HAVE_ERASE_AHEAD
    clr r8
#endif
#if HAVE_OVERLAP
    mov r15, r14
#endif
    rcall forget_last_reply
#if HAVE_LINE_RATE
    rcall line_at_base_rate
#else
    LINE_AT_BASE_RATE
#endif
    out IO(TCCR1A), r1
    ldi r24, TIMER_CLOCK_1024
    out IO(TCCR1B), r24
    ; The window and the rate's idle limit count the time between frames: a frame that starts
    ; in time is read to its end.
    ldi r24, lo8(RESET_WINDOW_TICKS)
    ldi r25, hi8(RESET_WINDOW_TICKS)
    movw r10, r24
main_frame_ended:
    rcall timer_restart
main_loop:
    in r18, IO(TCNT1L)
    in r19, IO(TCNT1H)
    rcall poll_byte
    brcc main_idle
    cpi r24, ZK_FRAME_START
    brne main_not_clean
    sub r10, r18
    sbc r11, r19
    brcc 1f
    clr r10
    clr r11
1:  rcall receive_frame
    rjmp main_frame_ended
main_idle:
    sbrs r16, INTO_APPLICATION
    rjmp 2f
    tst r17
    brne 2f
    cp r18, r10
    cpc r19, r11
    brlo 2f
    rjmp start_application
2:
#if HAVE_LINE_RATE
    tst r9
    breq 3f
    cpi r18, lo8(RATE_IDLE_TICKS)
    ldi r24, hi8(RATE_IDLE_TICKS)
    cpc r19, r24
    brlo 3f
    rcall line_at_base_rate
    rcall forget_last_reply
3:
#endif
    ; The clean end is the reply just before the 'J' and nothing else: a pause past the
    ; stall limit (a host that stopped, then a new one) or a byte outside a frame (its
    ; wake-up) ends it as a frame would.
    cpi r19, FRAME_GAP_STEPS
    brlo main_loop
main_not_clean:
    andi r16, ~(1 << CLEAN_END)
    rjmp main_loop

; ---- the line

#if HAVE_OVERLAP
; Called from every wait: resets the watchdog (an application may have started it, and with
; WDTON programmed nobody can stop it) and moves the byte the UART has into the ring (its
; receiver holds two: a few microseconds at the fastest rate). A byte with a framing error
; (a wake-up at another rate, say) goes in as 0: noise, never a frame's start. A full ring
; drops it. Uses r0, X.
pump:
    wdr
    sbis IO(UCSRA), RXC
    ret
    in r27, IO(UCSRA)
    in r0, IO(UDR)
    sbrc r27, FE
    clr r0
    mov r26, r14
    clr r27
    subi r26, lo8(-(ring))
    sbci r27, hi8(-(ring))
    st X, r0
    inc r14
    cpse r14, r15
    ret
    dec r14
    ret

; Carry set and the next byte in r24 when there is one. Uses r0, r24, X.
poll_byte:
    rcall pump
    cp r15, r14
    breq 1f
    mov r26, r15
    clr r27
    subi r26, lo8(-(ring))
    sbci r27, hi8(-(ring))
    ld r24, X
    inc r15
    sec
1:  ret
#else
; Carry set and the byte in r24 when the UART has one; a byte with a framing error (a wake-up
; at another rate, say) reads as 0: noise, never a frame's start. Resets the watchdog (an
; application may have started it, and with WDTON programmed nobody can stop it), as every
; wait does. Uses r24, r25.
poll_byte:
    wdr
    clc
    sbis IO(UCSRA), RXC
    ret
    in r25, IO(UCSRA)
    in r24, IO(UDR)
    sbrc r25, FE
    clr r24
    sec
    ret
#endif

timer_restart:
    out IO(TCNT1H), r1
    out IO(TCNT1L), r1
    ret

; The next byte of a frame in r24. After the gap limit without one, counted from the byte
; before (in whole 256 ticks: 213 ms at 7.3728 MHz), STALLED is set and every further call
; returns 0 at once, so a frame is read to its end and checked only there. Uses r0, r18,
; r24-r27.
get:
    clr r24
    sbrc r16, STALLED
    ret
    rcall timer_restart
1:  rcall poll_byte
    brcs 2f
    in r18, IO(TCNT1L)
    in r18, IO(TCNT1H)
    cpi r18, FRAME_GAP_STEPS
    brlo 1b
    ; r24 is still 0: poll_byte leaves it alone when there is no byte.
    ori r16, 1 << STALLED
2:  ret

; Sends r24. Uses r0, X.
put:
    PUMP
    sbis IO(UCSRA), UDRE
    rjmp put
    out IO(UDR), r24
    ret

; A reply: start, code r24, length r22, that many bytes of frame_data (or, from
; send_frame_at, of Z: in program memory with T set, the last of them r25 with sessions by
; address), the sum. Not one a follow-up repeats, and not a clean end, unless the caller
; says so. Uses r0, r18, r21, r22, r24, Z, X, T.
send_frame:
    ldi r30, lo8(frame_data)
    ldi r31, hi8(frame_data)
    clt
send_frame_at:
    rcall forget_last_reply
    mov r21, r24
    ldi r24, ZK_FRAME_START
    rcall put
    mov r24, r21
    rcall put
    mov r24, r22
    rcall put
    add r21, r22
1:  tst r22
    breq 2f
    brts 3f
    ld r24, Z+
    rjmp 4f
3:  lpm r24, Z+
#if HAVE_ADDRESS_SESSIONS
    ; The answer to 'I' ends with the board address, which is not in program memory.
    cpi r22, 1
    brne 4f
    mov r24, r25
#endif
4:  add r21, r24
    rcall put
    dec r22
    rjmp 1b
2:  mov r24, r21
    rjmp put

; The replies a follow-up can repeat: the answer to 'I' (r24 = ZK_REPLY_INFO), an ACK or a NAK.
; Uses what send_frame (and board_address) does and r23.
nak:
    ldi r24, ZK_REPLY_NAK
send_reply:
    mov r23, r24
    clr r22
    cpi r24, ZK_REPLY_INFO
    brne 1f
#if HAVE_ADDRESS_SESSIONS
    ; Read anew for every answer, so that an 'A' shows at once.
    rcall board_address
    mov r24, r23
#endif
    ldi r22, INFO_LENGTH
    ldi r30, lo8(info_data)
    ldi r31, hi8(info_data)
    set
1:  rcall send_frame_at
    mov r6, r23
    ret

#if HAVE_ADDRESS_SESSIONS
; The wake-up library's board address in r25: the last two bytes of the EEPROM, the address
; and then its complement; 0 for any other pair (an erased EEPROM reads FF FF). Uses r0, r24,
; Z, X.
board_address:
    ldi r30, lo8(E2END - 1)
    ldi r31, hi8(E2END - 1)
    rcall eeprom_read
    mov r25, r24
    adiw r30, 1
    rcall eeprom_read
    add r24, r25
    cpi r24, 0xFF
    breq 1f
    clr r25
1:  ret
#endif

; After a frame cut short (it gets no answer: the host has stopped listening by the time the
; gap is over) a follow-up asking for the last reply gets a NAK, so the page is sent again.
; Uses r18.
forget_last_reply:
    ldi r18, ZK_REPLY_NAK
    mov r6, r18
    andi r16, ~(1 << CLEAN_END)
    ret

; TXC comes up once the acknowledgement has left the shift register: the UART must not be
; changed before.
ack_and_drain:
    sbi IO(UCSRA), TXC
    ldi r24, ZK_REPLY_ACK
    rcall send_reply
1:  PUMP
    sbis IO(UCSRA), TXC
    rjmp 1b
    ret

#if HAVE_LINE_RATE
line_at_base_rate:
    LINE_AT_BASE_RATE
    clr r9
    ret
#endif

; ---- the flash

; A page erase or write takes about 4.5 ms, and SPM must not start while the EEPROM is being
; written (an application may have started a write just before it handed over). Uses r0, X.
wait_while_busy:
    PUMP
    in r0, IO(SPMCR)
    sbrc r0, SPMEN
    rjmp wait_while_busy
    sbic IO(EECR), EEWE
    rjmp wait_while_busy
    ret

; Starts self-programming command r24 on the page or word at Z and returns while it runs;
; r18:r19 is what SPM_FILL puts in the page buffer. Uses r0, X.
spm_start:
    rcall wait_while_busy
    movw r0, r18
    out IO(SPMCR), r24
    spm
    clr r1
    ret

spm_and_wait:
    rcall spm_start
    rjmp wait_while_busy

; The application section reads as flash again once an erase or write is done. Uses r0,
; r24, X.
flash_readable:
    ldi r24, SPM_RWW_ENABLE
    rjmp spm_and_wait

; Before the application section is read: only an erase started ahead can still be running
; (every other erase or write is followed by flash_readable).
#if HAVE_ERASE_AHEAD
#define READABLE_AFTER_ERASE_AHEAD rcall flash_readable
#else
#define READABLE_AFTER_ERASE_AHEAD
#endif

; Z set (breq) when there is no application to start: page 0 is marked untrusted (an upload
; under way or cut short), or its reset vector, flash word 0, is erased. Uses r0, r24, r25,
; Z, X.
application_present:
    rcall marker_read
    cpi r24, PAGE0_UNTRUSTED
    brne 2f
    ori r16, (1 << MARK_UNTRUSTED) | (1 << PAGE0_DOUBTFUL)
    sez
    ret
2:
    READABLE_AFTER_ERASE_AHEAD
    clr r30
    clr r31
    lpm r24, Z+
    lpm r25, Z
    adiw r24, 1
    ret

; Z = r20 * PAGE. Uses r0, r18.
page_address:
    ldi r18, PAGE
    mul r20, r18
    movw r30, r0
    clr r1
    ret

; The byte at Z of the application section as the jump would leave it in r24 (a page 0 that
; may be torn as erased: a host writes it again); Z moves on. Uses r0, r24, X.
flash_byte:
    PUMP
    lpm r24, Z+
    sbrs r16, PAGE0_DOUBTFUL
    ret
    cpi r30, PAGE + 1
    cpc r31, r1
    brsh 1f
    ser r24
1:  ret

; Erases page r20 (unless an erase ahead did) and writes the page at Y into it; carry set
; when the flash does not read back as the page. Uses r0, r18-r25, Y, Z, X.
program_page:
    rcall page_address
#if HAVE_ERASE_AHEAD
    mov r18, r20
    inc r18
    cp r18, r8
    mov r8, r1
    breq 1f
#endif
    ldi r24, SPM_ERASE
    rcall spm_and_wait
1:  movw r22, r30
    movw r20, r28
    ldi r25, PAGE / 2
2:  ld r18, Y+
    ld r19, Y+
    ldi r24, SPM_FILL
    rcall spm_start
    adiw r30, 2
    dec r25
    brne 2b
    movw r30, r22
    ldi r24, SPM_WRITE
    rcall spm_and_wait
    rcall flash_readable
    movw r30, r22
    movw r28, r20
    ldi r21, PAGE
4:  PUMP
    lpm r0, Z+
    ld r18, Y+
    cp r0, r18
    brne 6f
    dec r21
    brne 4b
    clc
    ret
6:  sec
    ret

; Puts the page at Y in the flash at page r20, in a plain session and inside the application
; section only; carry set when it did not go in. The first page since the mark was last
; trusted marks page 0 untrusted before anything is erased, so from then on every reset stays
; here, whatever instant a power cut strikes, until a 'J' trusts it again. Encrypted images
; are refused: this bootloader holds no key, and writing them as they come would report a
; garbled flash as a success. Uses r0, r18-r25, Y, Z, X.
store_page:
    sbrs r17, SESSION_PLAIN
    rjmp 8f
    cpi r20, APPLICATION_PAGES
    brsh 8f
    sbrc r16, MARK_UNTRUSTED
    rjmp 2f
    ldi r18, PAGE0_UNTRUSTED
    rcall marker_write
    brne 8f
    ori r16, 1 << MARK_UNTRUSTED
2:  cpse r20, r1
    rjmp program_page
    ; Page 0 is known whole only once it reads back.
    ori r16, 1 << PAGE0_DOUBTFUL
    rcall program_page
    brcs 9f
    andi r16, ~(1 << PAGE0_DOUBTFUL)
9:  ret
8:  sec
    ret

#if HAVE_ERASE_AHEAD
; Starts erasing page r20, the one after a page just written, while the host sends it; never
; past the application section. Uses r0, r18, r19, r24, Z, X.
erase_ahead:
    cpi r20, APPLICATION_PAGES
    brsh 1f
    rcall page_address
    ldi r24, SPM_ERASE
    rcall spm_start
    mov r8, r20
    inc r8
1:  ret
#endif

; The frames' own check, for 'W': CRC-16 with the polynomial 0x1021 from 0xFFFF, unreflected
; ("123456789" gives 0x29B1): byte r24 into r22:r23. Uses r24, r25.
crc_update:
#if !HAVE_OVERLAP
    ; Bit by bit: small, and fast enough for a line at 9600.
    eor r23, r24
    ldi r25, 8
1:  lsl r22
    rol r23
    brcc 2f
    ldi r24, lo8(ZK_CRC16_POLYNOMIAL)
    eor r22, r24
    ldi r24, hi8(ZK_CRC16_POLYNOMIAL)
    eor r23, r24
2:  dec r25
    brne 1b
    ret
#else
    ; Byte by byte, so that a checksum keeps up with a frame coming in at the fastest rate.
#if ZK_CRC16_POLYNOMIAL != 0x1021
#error "the byte-wise CRC-16 is worked out for the polynomial 0x1021"
#endif
    eor r24, r23
    mov r25, r24
    swap r25
    andi r25, 0x0F
    eor r24, r25
    mov r23, r22
    mov r25, r24
    swap r25
    andi r25, 0xF0
    eor r23, r25
    mov r25, r24
    lsr r25
    lsr r25
    lsr r25
    eor r23, r25
    mov r22, r24
    swap r24
    andi r24, 0xF0
    lsl r24
    eor r22, r24
    ret
#endif

; What 'C' answers, independent of the frames' CRC-16 and 8-bit sum, so that "verified" and
; "unchanged" never share their blind spots: CRC-32C (the Castagnoli polynomial 0x1EDC6F41,
; reflected 0x82F63B78) from 0xFFFFFFFF, no final XOR ("123456789" gives 0x1CF96D7C): byte
; r24 into r22:r23:r18:r21, low byte first. Bit by bit, the smallest: about 16 us a byte at
; 7.3728 MHz. Uses r24, r25.
crc32_update:
    eor r22, r24
    ldi r25, 8
1:  lsr r21
    ror r18
    ror r23
    ror r22
    brcc 2f
    ldi r24, lo8(ZK_CRC32_POLYNOMIAL_REFLECTED)
    eor r22, r24
    ldi r24, hi8(ZK_CRC32_POLYNOMIAL_REFLECTED)
    eor r23, r24
    ldi r24, hlo8(ZK_CRC32_POLYNOMIAL_REFLECTED)
    eor r18, r24
    ldi r24, hhi8(ZK_CRC32_POLYNOMIAL_REFLECTED)
    eor r21, r24
2:  dec r25
    brne 1b
    ret

; Goes to `outside` unless r20:r21 pages (at least one) from page r18:r19 lie in the
; application section, which has fewer than 255 pages: high bytes other than 0 lie outside.
; Uses r24.
#if APPLICATION_PAGES > 254
#error "UNLESS_IN_SECTION compares with the pages plus one in 8 bits"
#endif
.macro UNLESS_IN_SECTION outside
    or r19, r21
    brne \outside
    cp r20, r1
    breq \outside
    mov r24, r18
    add r24, r20
    brcs \outside
    cpi r24, APPLICATION_PAGES + 1
    brsh \outside
.endm

; ---- the EEPROM

; EEAR = Z, once no EEPROM write (the application's or ours) and no self-programming is
; under way. Uses r0, X.
eeprom_address:
    rcall wait_while_busy
    out IO(EEARH), r31
    out IO(EEARL), r30
    ret

; r18 into the mark of page 0; Z set (breq) when it reads back. Uses r0, r24, Z, X.
marker_write:
    ldi r30, lo8(PAGE0_MARKER)
    ldi r31, hi8(PAGE0_MARKER)
; Writes r18 at EEPROM address Z; Z set (breq) when it reads back. Uses r0, r24, X.
eeprom_write:
    rcall eeprom_address
    out IO(EEDR), r18
    sbi IO(EECR), EEMWE
    sbi IO(EECR), EEWE
    rcall eeprom_read
    cp r24, r18
    ret

; The mark of page 0 in r24. Uses r0, Z, X.
marker_read:
    ldi r30, lo8(PAGE0_MARKER)
    ldi r31, hi8(PAGE0_MARKER)
; The EEPROM byte at Z in r24. Uses r0, X.
eeprom_read:
    rcall eeprom_address
    sbi IO(EECR), EERE
    in r24, IO(EEDR)
    ret

; ---- the frames

; The rest of a frame after its start byte, checked and answered.
; The rest of a frame after its start byte, checked and answered. The answers find
; frame_data at Y.
receive_frame:
    andi r16, ~(1 << STALLED)
    rcall get
    mov r22, r24
    rcall get
    mov r23, r24
    mov r21, r22
    add r21, r23
    ldi r28, lo8(frame_data)
    ldi r29, hi8(frame_data)
    movw r30, r28
    clr r20
1:  cp r20, r23
    breq 3f
    rcall get
    add r21, r24
    st Z+, r24
    inc r20
    rjmp 1b
3:  rcall get
#if HAVE_LINE_RATE
    ; Only the check frame confirms a new rate; anything else says that the two sides do not
    ; hear each other at it.
    mov r18, r9
    cpi r18, RATE_UNCONFIRMED
    brne 5f
    sbrc r16, STALLED
    rjmp 4f
    cp r24, r21
    brne 4f
    cpi r22, ZK_CMD_LINE_RATE
    cpc r23, r1
    brne 4f
    ldi r18, RATE_CONFIRMED
    mov r9, r18
    rjmp ack
4:  rjmp line_at_base_rate
5:
#endif
    sbrc r16, STALLED
    rjmp forget_last_reply
#if HAVE_ADDRESS_SESSIONS
    ; While another board's session holds the line, only an 'I' is heard.
    sbrs r16, QUIET
    rjmp 5f
    cpi r22, ZK_CMD_IDENTIFY
    breq 6f
    ret
5:
#endif
    cpi r22, ZK_DEBUG_CODE
    cpc r23, r1
    brne 6f
#if ZK_DEBUG_CHECKSUM != 0
#error "the debug request's checksum is compared with r1"
#endif
    cpse r24, r1
    rjmp 6f
    rcall get
    ; Whatever the fifth byte is, this was no clean end: a 'J' right after the four bytes
    ; must not commit page 0 either.
    andi r16, ~(1 << CLEAN_END)
    cpi r24, ZK_DEBUG_LAST
    breq send_debug_block
    ; Not the request after all: the byte is what it is. A frame that starts with it was sent
    ; without waiting for an answer, and one now would cost it bytes.
    cpi r24, ZK_FRAME_START
    breq receive_frame
    rjmp nak
6:  cp r24, r21
    brne nak_far

    ; The command and its length pick the answer.
    ldi r30, lo8(answers)
    ldi r31, hi8(answers)
7:  lpm r18, Z+
    lpm r19, Z+
    lpm r24, Z+
    lpm r25, Z+
    cp r18, r22
    cpc r19, r23
    brne 8f
    movw r30, r24
#if HAVE_ADDRESS_SESSIONS
    ; Our own frames only in a session our 'I' opened for this board: outside one they show
    ; that the line holds another board's session.
    sbrs r31, 7
    ijmp
    andi r31, 0x7F
    sbrc r17, SESSION_ADDRESSED
    ijmp
    ori r16, 1 << QUIET
    ret
#else
    ijmp
#endif
8:  cpi r30, lo8(answers_end)
    brne 7b
nak_far:
    rjmp nak

; Not the end of an upload: a follow-up gets the same reply as before, but no longer one that
; lets 'J' commit page 0 (receive_frame has ended the clean end).
send_debug_block:
    ; The fuses are read through SPMCR, which must not be touched while an erase ahead runs.
    rcall wait_while_busy
    ldi r30, lo8(debug_header_fixed)
    ldi r31, hi8(debug_header_fixed)
1:  lpm r24, Z+
    rcall put
    cpi r30, lo8(debug_header_fixed + 9)
    brne 1b
    mov r24, r4
    rcall put
    mov r24, r5
    rcall put
    clr r31
    ldi r30, FUSE_LOW_Z
    rcall put_fuse_byte
    ldi r30, FUSE_HIGH_Z
    rcall put_fuse_byte
    ldi r30, LOCK_BITS_Z
    rcall put_fuse_byte
    mov r24, r3
    rcall put
    mov r24, r17
    andi r24, 1 << SESSION_ENCRYPTED
    rcall put
    clr r30
    clr r31
2:  rcall eeprom_read
    rcall put
    adiw r30, 1
#if (E2END + 1) % 256 != 0
#error "the EEPROM loop ends at a multiple of 256"
#endif
    cpi r31, hi8(E2END + 1)
    brne 2b
    ret

put_fuse_byte:
    ldi r24, SPM_READ_FUSES
    out IO(SPMCR), r24
    lpm r24, Z
    rjmp put

#if HAVE_ADDRESS_SESSIONS
; Our 'I' names the board the session is for. A board without a stored address takes any: it
; cannot tell. For another board's session this one closes its own and keeps quiet.
identify_at:
    rcall board_address
    ldd r18, Y + 1
    set
    cp r25, r18
    breq identify_this_board
    tst r25
    breq identify_this_board
    clr r17
    ori r16, 1 << QUIET
    rjmp forget_last_reply
#endif

; The plain 'I' opens a session for the frames every bootloader takes; ours (identify_at) one
; for ours as well.
identify:
#if HAVE_ADDRESS_SESSIONS
    clt
identify_this_board:
    andi r16, ~(1 << QUIET)
#endif
    ld r18, Y
    ldi r17, 1 << SESSION_PLAIN
    cpse r18, r1
    ldi r17, 1 << SESSION_ENCRYPTED
#if HAVE_ADDRESS_SESSIONS
    bld r17, SESSION_ADDRESSED
#endif
    clr r3
    ldi r24, ZK_REPLY_INFO
    rjmp send_reply

write_page:
    mov r20, r3
    rcall store_page
    brcs nak_far
    inc r3
    rcall ack
    ori r16, 1 << CLEAN_END
#if HAVE_ERASE_AHEAD
    mov r20, r3
    rjmp erase_ahead
#else
    ret
#endif

; A clean end stays one only when the reply repeated is the acknowledgement of a page.
repeat:
    mov r19, r16
    mov r24, r6
    cpi r24, ZK_REPLY_ACK
    breq 1f
    clr r19
1:  andi r19, 1 << CLEAN_END
    rcall send_reply
    or r16, r19
    ret

; While page 0 is marked untrusted (an upload under way, or one cut short before this
; entry), the mark goes back to trusted only when the upload ended cleanly and page 0 is
; known whole (written and read back since entry, or never touched since the mark was set).
; After anything else the mark stays, the session is closed, and every reset comes back here
; until a whole upload lands.
jump:
    sbrs r16, MARK_UNTRUSTED
    rjmp 2f
    sbrc r16, PAGE0_DOUBTFUL
    rjmp 1f
    sbrs r16, CLEAN_END
    rjmp 1f
    ldi r18, PAGE0_WHOLE
    rcall marker_write
    breq 2f
1:  ldi r17, 1 << SESSION_CLOSED
    rjmp nak
2:  rcall application_present
    brne 3f
    rjmp nak
3:  rcall ack_and_drain
start_application:
    ; As after a reset, so the application finds the UART and the timer as on a fresh start.
    ; UCSRC is never changed from its reset value, nor UBRRH where 9600 needs no high byte.
    out IO(UCSRB), r1
    out IO(UCSRA), r1
#if UBRR_9600 > 255
    out IO(UBRRH), r1
#endif
    out IO(UBRRL), r1
    out IO(TCCR1B), r1
    out IO(TCNT1H), r1
    out IO(TCNT1L), r1
    ldi r24, (1 << OCF1A) | (1 << OCF1B) | (1 << TOV1)
    out IO(TIFR), r24
    clr r30
    clr r31
    ijmp

; The page named, its flags, the page and a CRC-16 of all that: a frame damaged so that its
; 8-bit sum still holds cannot write a page either. The reply carries the page number, which
; is where the frame has it.
write_page_at:
    movw r30, r28
    ser r22
    ser r23
1:  PUMP
    ld r24, Z+
    rcall crc_update
    cpi r30, lo8(frame_data + ZK_PAGE_AT_HEADER + PAGE)
    brne 1b
    ld r18, Z+
    ld r19, Z
    cp r18, r22
    cpc r19, r23
    brne nak_far2
    ld r20, Y
    ldd r18, Y + 1
    tst r18
    brne nak_far2
    adiw r28, ZK_PAGE_AT_HEADER
    rcall store_page
    brcs nak_far2
    ldi r24, ZK_REPLY_PAGE_WRITTEN
    ldi r22, 2
    rcall send_frame
    ori r16, 1 << CLEAN_END
#if HAVE_ERASE_AHEAD
    lds r18, frame_data + 2
    sbrs r18, ZK_ERASE_NEXT_PAGE_BIT
    ret
    lds r20, frame_data
    inc r20
    rjmp erase_ahead
#else
    ret
#endif

; The reply repeats the first page and the count, which are where the frame has them.
checksum:
    ld r18, Y
    ldd r19, Y + 1
    ldd r20, Y + 2
    ldd r21, Y + 3
    UNLESS_IN_SECTION nak_far2
    READABLE_AFTER_ERASE_AHEAD
    mov r20, r18
    rcall page_address
    ldd r20, Y + 2
    ser r22
    ser r23
    ser r18
    ser r21
1:  ldi r19, PAGE
2:  rcall flash_byte
    rcall crc32_update
    dec r19
    brne 2b
    dec r20
    brne 1b
    std Y + 4, r22
    std Y + 5, r23
    std Y + 6, r18
    std Y + 7, r21
    ldi r24, ZK_REPLY_CHECKSUM
    ldi r22, ZK_CHECKSUM_REPLY_LENGTH
    rcall send_frame
    ori r16, 1 << CLEAN_END
    ret

nak_far2:
    rjmp nak

#if HAVE_READ_PAGE
read_page:
    ld r18, Y
    ldd r19, Y + 1
    ldi r20, 1
    clr r21
    UNLESS_IN_SECTION nak_far2
    rcall flash_readable
    mov r20, r18
    rcall page_address
    adiw r28, 2
    ldi r19, PAGE
1:  rcall flash_byte
    st Y+, r24
    dec r19
    brne 1b
    ldi r24, ZK_REPLY_PAGE
    ldi r22, PAGE + 2
    rjmp send_frame
#endif

#if HAVE_LINE_RATE
; Acknowledged at the rate in force, then the UART runs at F_CPU / 8 / (divider + 1) until a
; check frame at that rate confirms it (or not: see receive_frame and the main loop). Nothing
; is in flight across a switch: what came before it is dropped.
switch_rate:
    rcall ack_and_drain
    ; U2X before the divider: the simulated chip's line takes it up with the divider.
    ldi r24, 1 << U2X
    out IO(UCSRA), r24
    out IO(UBRRH), r1
    ld r24, Y
    out IO(UBRRL), r24
1:  sbis IO(UCSRA), RXC
    rjmp 2f
    in r0, IO(UDR)
    rjmp 1b
2:
#if HAVE_OVERLAP
    mov r15, r14
#endif
    ldi r24, RATE_UNCONFIRMED
    mov r9, r24
    rjmp forget_last_reply
#endif

ack:
    ldi r24, ZK_REPLY_ACK
    rjmp send_reply

#if HAVE_BOARD_ADDRESS
; The wake-up library's address: the last two bytes of the EEPROM, the address and its
; complement; ACK once both read back.
set_board_address:
    sbrs r17, SESSION_PLAIN
    rjmp nak_far2
    ld r18, Y
    ldi r30, lo8(E2END - 1)
    ldi r31, hi8(E2END - 1)
    rcall eeprom_write
    brne nak_far2
    com r18
    adiw r30, 1
    rcall eeprom_write
    brne nak_far2
    rjmp ack

#endif

.macro ANSWER code, length, handler
    .byte \code, \length
    .word gs(\handler)
.endm
; Our own frames, for a session of ours only: the top bit of the handler's word address (at
; most 14 bits) marks them.
.macro OUR_ANSWER code, length, handler
    .byte \code, \length
#if HAVE_ADDRESS_SESSIONS
    .word gs(\handler + 0x10000)
#else
    .word gs(\handler)
#endif
.endm
; Our own frames first: at the fastest rate the search must be over before the receiver's two
; bytes fill up.
answers:
    OUR_ANSWER ZK_CMD_WRITE_PAGE_AT, PAGE_AT_LENGTH, write_page_at
    OUR_ANSWER ZK_CMD_CHECKSUM, ZK_CHECKSUM_LENGTH, checksum
#if HAVE_READ_PAGE
    OUR_ANSWER ZK_CMD_READ_PAGE, ZK_READ_PAGE_LENGTH, read_page
#endif
#if HAVE_LINE_RATE
    OUR_ANSWER ZK_CMD_LINE_RATE, 1, switch_rate
    OUR_ANSWER ZK_CMD_LINE_RATE, 0, ack
#endif
#if HAVE_BOARD_ADDRESS
    OUR_ANSWER ZK_CMD_BOARD_ADDRESS, 1, set_board_address
#endif
    ANSWER ZK_CMD_IDENTIFY, 1, identify
#if HAVE_ADDRESS_SESSIONS
    ANSWER ZK_CMD_IDENTIFY, ZK_IDENTIFY_AT_LENGTH, identify_at
#endif
    ANSWER ZK_CMD_WRITE_PAGE, PAGE, write_page
    ANSWER ZK_CMD_REPEAT, 0, repeat
    ANSWER ZK_CMD_JUMP, 0, jump
answers_end:
; The answer to 'I' but for its last byte, the board address (send_frame_at puts it in).
info_data:
    .byte DEVICE_CODE, lo8(BOOTLOADER_VERSION), hi8(BOOTLOADER_VERSION), ZK_TAG_SIGNATURE_0, ZK_TAG_SIGNATURE_1, ZK_OUR_LEVEL
    .byte CAPABILITIES, lo8(BOOT_START), hi8(BOOT_START)
    .byte lo8(FASTEST_RATE), hi8(FASTEST_RATE), hlo8(FASTEST_RATE)
; The start of the debug block; the whole EEPROM follows it.
debug_header_fixed:
    .byte ZK_DEBUG_HEADER_SIZE, DEVICE_CODE, lo8(BOOTLOADER_VERSION), hi8(BOOTLOADER_VERSION)
    .byte PAGE, lo8(BOOT_START), hi8(BOOT_START), lo8(E2END + 1), hi8(E2END + 1)

    .section .wake_vector, "ax", @progbits
    .global wake_vector
wake_vector:
    rjmp woken
