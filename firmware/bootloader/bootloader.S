; SPDX-License-Identifier: MIT
; The serial bootloader of the ATmega8, 16, 32, 8515 and 8535: frames at 9600 8N1 on the polled
; UART, flash pages written in order from page 0 ('P') or by their number ('W'), never past the
; application section, a checksum over it ('C') and sessions by board address; where the boot
; section has the room also read-back ('R'), a faster line rate ('B'), the wake-up library's
; board address ('A'), the erase ahead and a second frame read while one is handled
; (docs/protocol2.md). The build gives
; DEVICE_CODE, BOOT_START, BOOT_SECTION_BYTES, BOOTLOADER_VERSION (in hundredths) and F_CPU.
;
; Written in assembly because in C the same rules took half as much room again as the 1 KiB
; boot section of the 8 KiB chips has: here the whole state lives in registers, and every
; routine says which registers it uses.

#include <avr/io.h>

#include "protocol/constants.h"

#define IO(reg) _SFR_IO_ADDR(reg)

; ---- what a build carries

; One switch a feature. The build may set any of them (-DHAVE_...=0 or 1); by default the boot
; section's size picks them: a 1 KiB section holds the frames every bootloader takes, pages by
; number, the checksum and sessions by address; a 2 KiB one all of them. A build that does not
; fit its section fails (the linker, and firmware/cmake/print_size.cmake).
#define ROOM_FOR_ALL (BOOT_SECTION_BYTES >= 2048)
; The board address in the tag, our own 'I', and our frames only in a session of ours.
#ifndef HAVE_ADDRESS_SESSIONS
#define HAVE_ADDRESS_SESSIONS 1
#endif
; A second frame read into a ring while one is handled.
#ifndef HAVE_OVERLAP
#define HAVE_OVERLAP ROOM_FOR_ALL
#endif
; The next page erased while the host sends it.
#ifndef HAVE_ERASE_AHEAD
#define HAVE_ERASE_AHEAD ROOM_FOR_ALL
#endif
; 'R', a page read back.
#ifndef HAVE_READ_PAGE
#define HAVE_READ_PAGE ROOM_FOR_ALL
#endif
; 'B', a faster line rate.
#ifndef HAVE_LINE_RATE
#define HAVE_LINE_RATE ROOM_FOR_ALL
#endif
; 'A', the wake-up library's board address written.
#ifndef HAVE_BOARD_ADDRESS
#define HAVE_BOARD_ADDRESS ROOM_FOR_ALL
#endif
; No erase of a page that reads erased already (a blank chip's every page).
#ifndef HAVE_BLANK_CHECK
#define HAVE_BLANK_CHECK ROOM_FOR_ALL
#endif
; 'C' byte by byte from two tables (128 bytes) instead of bit by bit.
#ifndef HAVE_CRC32_TABLES
#define HAVE_CRC32_TABLES ROOM_FOR_ALL
#endif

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
#if PAGE_AT_LENGTH > 255
#error "a 'W' frame of this page size would not fit its length byte"
#endif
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


; ---- the state, in registers for the whole run (nothing else uses them)

#define ZERO r1           /* always 0 */
#define NEXT_PAGE r3      /* the page the next 'P' writes */
#define RESET_CAUSES r4   /* MCUCSR at entry */
#define LAST_REPLY r6     /* the code of the last reply sent (see repeat) */
#define BOARD_ADDRESS r7  /* the wake-up library's address, read at entry; 0 when none is stored */
#define ERASED_AHEAD r8   /* the page erased ahead plus one; 0 for none */
#define LINE_RATE r9      /* RATE_BASE, RATE_UNCONFIRMED or RATE_CONFIRMED */
#define WINDOW_LO r10     /* with WINDOW_HI, what is left of the window after an external reset */
#define WINDOW_HI r11
#define RING_IN r14       /* where the ring is written */
#define RING_OUT r15      /* and where it is read */
#define FLAGS r16
#define SESSION r17
#define CHECKSUM_AT r12   /* with r13, in 'C' only: the flash address read next */
#define PAGE_MASK r2      /* in 'C' only: 0xFF where the page reads as erased, else 0 */
; Scratch: r0, r18-r31. X (r26:r27) belongs to `pump` alone; the answers find the frame's data
; at Y. Timer 1 starts from 0 at the end of each frame and at each byte of one.

; FLAGS, one bit each:
#define WOKEN 0            /* entered by the wake-up, not by a reset (the debug block's 0 or 1) */
#define STALLED 1          /* the frame being read stalled */
#define INTO_APPLICATION 2 /* entered by a reset with an application there: the window applies */
#define MARK_UNTRUSTED 3   /* the EEPROM's mark says PAGE0_UNTRUSTED */
#define PAGE0_DOUBTFUL 4   /* page 0 may be torn: marked untrusted at entry, or its write failed */
; The line holds another board's session (an 'I' named another address, or one of our frames
; came outside a session of ours): every frame but a good 'I' goes unanswered and undone, so
; that this board neither writes what is meant for that one nor garbles its replies.
#define QUIET 5
; The last reply ended an upload cleanly (the ACK of a 'P', a `w` or a `c`), and nothing has
; come since: only then does 'J' commit. The answers that end cleanly set it before their
; reply; every other reply, a stray byte, a pause past the stall limit and the debug request
; end it.
#define CLEAN_END 6

; SESSION: pages count from the 'I' that opened it; without one (after a reset in the middle of
; an upload, say) a page would land at the wrong address. A refused 'J' closes it.
#define SESSION_ENCRYPTED 0 /* the debug block's flag: pages are refused, there is no key */
#define SESSION_PLAIN 1     /* open for pages: an 'I' that asked for no encryption */
#define SESSION_CLOSED 2
#define SESSION_ADDRESSED 3 /* opened by our 'I' naming this board: our own frames are taken */

; LINE_RATE:
#define RATE_BASE 0 /* cleared for it */
#define RATE_UNCONFIRMED 1
#define RATE_CONFIRMED 2

; In every wait the line is read into the ring where there is one; the watchdog is reset in any
; case. A loop of its own that ends well within the watchdog's shortest period (16 ms) needs
; neither without the ring.
#if HAVE_OVERLAP
#define PUMP rcall pump
#define PUMP_IN_SHORT_LOOP rcall pump
#else
#define PUMP wdr
#define PUMP_IN_SHORT_LOOP
#endif

; Before the application section is read: only an erase started ahead can still be running
; (every other erase or write is followed by flash_readable).
#if HAVE_ERASE_AHEAD
#define READABLE_AFTER_ERASE_AHEAD rcall flash_readable
#else
#define READABLE_AFTER_ERASE_AHEAD
#endif

; frame_data and the ring each start at a multiple of 256, so a pointer's low byte counts the
; bytes into them and the ring's 8-bit indices wrap by themselves. The stack needs far less
; than what is left.
#define RAM_AFTER_BUFFERS (0x100 + 256 + HAVE_OVERLAP * 256)
#if RAM_AFTER_BUFFERS + 32 > RAMEND + 1
#error "two frames in flight need RAM for the ring this chip does not have (HAVE_OVERLAP)"
#endif
#if RAMSTART > 0x100
#error "frame_data is placed at 0x100"
#endif

    .section .bss
    .p2align 8
; A frame's data, and the data of the reply to it, made in place. 256 bytes, so that any length
; fits.
frame_data:
    .skip 256
#if HAVE_OVERLAP
; Every wait reads the line into this ring, so a host may send the next frame while this one
; is programmed, summed or answered. It holds a whole frame and then some; the host never has
; more than two in flight.
ring:
    .skip 256
#endif

; Every UART register it relies on is written in full: an application that handed over may
; have left U2X, MPCM or another format set. Uses r24.
; A register that takes 0 is written from ZERO, which saves the load.
.macro OUT_CONSTANT reg, value
.if \value
    ldi r24, \value
    out IO(\reg), r24
.else
    out IO(\reg), ZERO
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
    ldi FLAGS, 0
    rjmp start
woken:
    ; The application may have left its interrupts on; after a reset they are off.
    cli
    ldi FLAGS, 1 << WOKEN
start:
    clr ZERO
    ldi r28, lo8(RAMEND)
    ldi r29, hi8(RAMEND)
    out IO(SPH), r29
    out IO(SPL), r28
    in RESET_CAUSES, IO(MCUCSR)
    rcall application_present
    breq 1f
    sbrc FLAGS, WOKEN
    rjmp 1f
    ori FLAGS, 1 << INTO_APPLICATION
    ; Power-on, brown-out and watchdog resets start the application at once.
    sbrs RESET_CAUSES, EXTRF
    rjmp start_application
1:
    ; Cleared once taken, so that a later watchdog or brown-out reset opens no window.
    mov r24, RESET_CAUSES
    andi r24, ~(1 << EXTRF)
    out IO(MCUCSR), r24
    ; An application's watchdog would cut the session short. Interrupts are off, so nothing
    ; comes between the two writes of the timed sequence.
    ldi r24, WATCHDOG_CHANGE_ENABLE | (1 << WDE)
    out IO(WDTCR), r24
    out IO(WDTCR), ZERO
#if HAVE_ADDRESS_SESSIONS
    ; The wake-up library's board address: the last two bytes of the EEPROM, the address and
    ; then its complement; any other pair (an erased EEPROM reads FF FF) is none, 0. Nothing
    ; but 'A' changes it while the bootloader runs.
    ldi r30, lo8(E2END - 1)
    ldi r31, hi8(E2END - 1)
    rcall eeprom_read
    mov BOARD_ADDRESS, r24
    adiw r30, 1
    rcall eeprom_read
    com r24
    cpse r24, BOARD_ADDRESS
    clr BOARD_ADDRESS
#endif
    clr SESSION
    clr NEXT_PAGE
#if HAVE_ERASE_AHEAD
    clr ERASED_AHEAD
#endif
#if HAVE_OVERLAP
    mov RING_OUT, RING_IN
#endif
    rcall forget_last_reply
#if HAVE_LINE_RATE
    rcall line_at_base_rate
#else
    LINE_AT_BASE_RATE
#endif
    out IO(TCCR1A), ZERO
    ldi r24, TIMER_CLOCK_1024
    out IO(TCCR1B), r24
    ; The window and the rate's idle limit count the time between frames: a frame that starts
    ; in time is read to its end.
    ldi r24, lo8(RESET_WINDOW_TICKS)
    ldi r25, hi8(RESET_WINDOW_TICKS)
    movw WINDOW_LO, r24
main_frame_ended:
    rcall timer_restart
main_loop:
    in r18, IO(TCNT1L)
    in r19, IO(TCNT1H)
    rcall poll_byte
    brcc main_idle
    cpi r24, ZK_FRAME_START
    brne main_not_clean
    sub WINDOW_LO, r18
    sbc WINDOW_HI, r19
    brcc 1f
    clr WINDOW_LO
    clr WINDOW_HI
1:  rcall receive_frame
    rjmp main_frame_ended
main_idle:
    sbrs FLAGS, INTO_APPLICATION
    rjmp 2f
    tst SESSION
    brne 2f
    cp r18, WINDOW_LO
    cpc r19, WINDOW_HI
    brlo 2f
    rjmp start_application
2:
#if HAVE_LINE_RATE
    tst LINE_RATE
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
    andi FLAGS, ~(1 << CLEAN_END)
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
    mov r26, RING_IN
    ldi r27, hi8(ring)
    st X, r0
    inc RING_IN
    cpse RING_IN, RING_OUT
    ret
    dec RING_IN
    ret

; Carry set and the next byte in r24 when there is one. Uses r0, r24, X.
poll_byte:
    rcall pump
    cp RING_OUT, RING_IN
    breq 1f
    mov r26, RING_OUT
    ldi r27, hi8(ring)
    ld r24, X
    inc RING_OUT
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
    out IO(TCNT1H), ZERO
    out IO(TCNT1L), ZERO
    ret

; The next byte of a frame in r24. After the gap limit without one, counted from the byte
; before (in whole 256 ticks: 213 ms at 7.3728 MHz), STALLED is set and every further call
; returns 0 at once, so a frame is read to its end and checked only there. Uses r0, r18,
; r24-r27.
get:
    clr r24
    sbrc FLAGS, STALLED
    ret
    rcall timer_restart
1:  rcall poll_byte
    brcs 2f
    in r18, IO(TCNT1L)
    in r18, IO(TCNT1H)
    cpi r18, FRAME_GAP_STEPS
    brlo 1b
    ; r24 is still 0: poll_byte leaves it alone when there is no byte.
    ori FLAGS, 1 << STALLED
2:  ret

; Sends r24 and adds it to the sum in r21. Uses r0, r21, X.
put:
    PUMP
    sbis IO(UCSRA), UDRE
    rjmp put
    out IO(UDR), r24
    add r21, r24
    ret

put_fuse_byte:
    ldi r24, SPM_READ_FUSES
    out IO(SPMCR), r24
    lpm r24, Z
    rjmp put

; ---- the frames

#if HAVE_ADDRESS_SESSIONS
; Our 'I' for another board: this one closes its own session and keeps quiet. The line holds
; another board's session (go_quiet): nothing is answered or done until the next 'I'.
another_boards_session:
    clr SESSION
go_quiet:
    ori FLAGS, 1 << QUIET
    ret

; Our 'I' names the board the session is for. A board without a stored address takes any: it
; cannot tell.
identify_at:
    ldd r18, Y + 1
    cp r18, BOARD_ADDRESS
    cpse BOARD_ADDRESS, ZERO
    brne another_boards_session
#endif

; The plain 'I' opens a session for the frames every bootloader takes; ours (identify_at, n 2)
; one for ours as well. The answer to 'I' is no clean end.
identify:
#if HAVE_ADDRESS_SESSIONS
    bst r23, 1
    andi FLAGS, ~((1 << QUIET) | (1 << CLEAN_END))
#else
    andi FLAGS, ~(1 << CLEAN_END)
#endif
    ld r18, Y
    ldi SESSION, 1 << SESSION_PLAIN
    cpse r18, ZERO
    ldi SESSION, 1 << SESSION_ENCRYPTED
#if HAVE_ADDRESS_SESSIONS
#if ZK_IDENTIFY_LENGTH != 1 || ZK_IDENTIFY_AT_LENGTH != 2
#error "bit 1 of the length of 'I' tells ours from the plain one"
#endif
    bld SESSION, SESSION_ADDRESSED
#endif
    clr NEXT_PAGE
    ldi r23, ZK_REPLY_INFO
    rjmp send_reply

; The rest of a frame after its start byte, checked and answered. The answers find the code
; in r22, the length in r23 and the data at Y.
receive_frame:
    andi FLAGS, ~(1 << STALLED)
    rcall get
    mov r22, r24
    rcall get
    mov r23, r24
    mov r21, r22
    add r21, r23
    clr r28
    ldi r29, hi8(frame_data)
    movw r30, r28
1:  cp r30, r23
    breq 2f
    rcall get
    add r21, r24
    st Z+, r24
    rjmp 1b
2:  rcall get
#if HAVE_LINE_RATE
    ; Only the check frame confirms a new rate; anything else says that the two sides do not
    ; hear each other at it.
    mov r18, LINE_RATE
    cpi r18, RATE_UNCONFIRMED
    brne 4f
    sbrc FLAGS, STALLED
    rjmp 3f
    cp r24, r21
    brne 3f
    cpi r22, ZK_CMD_LINE_RATE
    cpc r23, ZERO
    brne 3f
    ldi r18, RATE_CONFIRMED
    mov LINE_RATE, r18
    rjmp ack
3:  rjmp line_at_base_rate
4:
#endif
    sbrc FLAGS, STALLED
    rjmp forget_last_reply
#if HAVE_ADDRESS_SESSIONS
    ; While another board's session holds the line, only a good 'I' is heard.
    cpi r22, ZK_CMD_IDENTIFY
    sbrc FLAGS, QUIET
    brne go_quiet
#endif
    cp r24, r21
    breq 5f
#if HAVE_ADDRESS_SESSIONS
    sbrc FLAGS, QUIET
    ret
#endif
    ; A wrong sum: the debug request, or a damaged frame.
#if ZK_DEBUG_CHECKSUM != 0 || ZK_DEBUG_LENGTH != 0
#error "the debug request's length and checksum are compared with ZERO"
#endif
    cpi r22, ZK_DEBUG_CODE
    cpc r23, ZERO
    cpc r24, ZERO
    brne nak
    rcall get
    ; Whatever the fifth byte is, this was no clean end: a 'J' right after the four bytes
    ; must not commit page 0 either.
    andi FLAGS, ~(1 << CLEAN_END)
    ; Not the request after all: the byte is what it is. A frame that starts with it was sent
    ; without waiting for an answer, and one now would cost it bytes.
    cpi r24, ZK_FRAME_START
    breq receive_frame
    cpi r24, ZK_DEBUG_LAST
    brne nak
    ; The debug block. Not the end of an upload: a follow-up gets the same reply as before, but
    ; no longer one that lets 'J' commit page 0.
    ; The fuses are read through SPMCR, which must not be touched while an erase ahead runs.
    rcall wait_while_busy
    ldi r30, lo8(debug_header_fixed)
    ldi r31, hi8(debug_header_fixed)
1:  lpm r24, Z+
    rcall put
    cpi r30, lo8(debug_header_fixed + 9)
    brne 1b
    mov r24, RESET_CAUSES
    rcall put
    mov r24, FLAGS
    andi r24, 1 << WOKEN
    rcall put
    clr r31
    ldi r30, FUSE_LOW_Z
    rcall put_fuse_byte
    ldi r30, FUSE_HIGH_Z
    rcall put_fuse_byte
    ldi r30, LOCK_BITS_Z
    rcall put_fuse_byte
    mov r24, NEXT_PAGE
    rcall put
    mov r24, SESSION
    andi r24, 1 << SESSION_ENCRYPTED
    rcall put
    ; The whole EEPROM from address 0, where Z is after the lock bits.
    sbiw r30, LOCK_BITS_Z
2:  rcall eeprom_read
    rcall put
    adiw r30, 1
#if (E2END + 1) % 256 != 0
#error "the EEPROM loop ends at a multiple of 256"
#endif
    cpi r31, hi8(E2END + 1)
    brne 2b
    ret

    ; The command and its length pick the answer.
5:  ldi r30, lo8(answers)
    ldi r31, hi8(answers)
7:  lpm r18, Z+
    lpm r19, Z+
    lpm r24, Z+
    lpm r25, Z+
    cp r18, r22
    brne 8f
#if HAVE_ADDRESS_SESSIONS
    ; Our own frames only in a session our 'I' opened for this board: outside one they show
    ; that the line holds another board's session, whatever their length (another chip's
    ; page size, say).
    sbrs r25, 7
    rjmp 9f
    sbrs SESSION, SESSION_ADDRESSED
    rjmp go_quiet
    andi r25, 0x7F
9:
#endif
    cp r19, r23
    brne 8f
    movw r30, r24
    ijmp
8:  cpi r30, lo8(answers_end)
    brne 7b

; The replies a follow-up can repeat: an ACK, a NAK or the answer to 'I' (code r23). A NAK ends
; the clean end. Uses what send_frame does.
nak:
    andi FLAGS, ~(1 << CLEAN_END)
    ldi r23, ZK_REPLY_NAK
send_reply:
    clr r22
    cpi r23, ZK_REPLY_INFO
    brne send_frame_at
    ldi r22, INFO_LENGTH
    ldi r30, lo8(info_data)
    ldi r31, hi8(info_data)
    set
    rjmp send_frame_at

; A reply: start, code r23, length r22, that many bytes of frame_data (or, from send_frame_at,
; of Z: in program memory with T set, the last of them the board address with sessions by
; address), the sum. Its code is kept for a follow-up (see repeat).
; Uses r0, r21, r22, r24, Z, X, T.
send_frame:
    clr r30
    ldi r31, hi8(frame_data)
    clt
send_frame_at:
    mov LAST_REPLY, r23
    ldi r24, ZK_FRAME_START
    rcall put
    clr r21
    mov r24, r23
    rcall put
    mov r24, r22
    rcall put
    rjmp 2f
1:  brts 3f
    ld r24, Z+
    rjmp 4f
3:  lpm r24, Z+
#if HAVE_ADDRESS_SESSIONS
    ; The answer to 'I' ends with the board address, which is not in program memory.
    cpse r22, ZERO
    rjmp 4f
    mov r24, BOARD_ADDRESS
#endif
4:  rcall put
2:  subi r22, 1
    brcc 1b
    mov r24, r21
    rjmp put

; A follow-up repeats an ACK or the answer to 'I' as it was, with the clean end as it is: it
; stays only after the ACK of a page. Every other reply (a NAK, and the `w`, `c` and `r` that
; carry data the bootloader does not keep) comes back as a NAK.
repeat:
    mov r23, LAST_REPLY
    cpi r23, ZK_REPLY_ACK
    breq send_reply
    cpi r23, ZK_REPLY_INFO
    breq send_reply
    rjmp nak

; After a frame cut short (it gets no answer: the host has stopped listening by the time the
; gap is over) a follow-up asking for the last reply gets a NAK, so the page is sent again: no
; reply is repeated but an ACK and the answer to 'I'.
forget_last_reply:
    clr LAST_REPLY
    andi FLAGS, ~(1 << CLEAN_END)
    ret

; TXC comes up once the acknowledgement has left the shift register: the UART must not be
; changed before.
ack_and_drain:
    sbi IO(UCSRA), TXC
    rcall ack
1:  PUMP
    sbis IO(UCSRA), TXC
    rjmp 1b
    ret

; Goes to `outside` unless r18:r21 pages (at least one) from page r20:r19 lie in the
; application section; r18 is the count less one after it. Uses r24.
.macro UNLESS_IN_SECTION outside
    or r19, r21
    brne \outside
    ldi r24, APPLICATION_PAGES
    sub r24, r20
    brcs \outside
    subi r18, 1
    cp r18, r24
    brsh \outside
.endm

#if HAVE_CRC32_TABLES
; The CRC-32C of 'C' (see crc32_update) byte by byte into r20:r21:r22:r23: the CRC is linear
; in the bits it takes in, so the table entry of a byte (its CRC shifted out of a zero
; register) is the entry of its low four bits XOR that of its high four, two tables of 16
; instead of one of 256 (which the boot section has no room for). Uses r24, r25, Z.
.macro CRC32_UPDATE
    eor r24, r20
    mov r20, r21
    mov r21, r22
    mov r22, r23
    mov r30, r24
    andi r30, 0x0F
    lsl r30
    lsl r30
    CRC32_TABLE_XOR crc32_low_nibbles, r23
    mov r30, r24
    andi r30, 0xF0
    lsr r30
    lsr r30
    CRC32_TABLE_XOR crc32_high_nibbles, r25
    eor r23, r25
.endm
; The entry at r30 (its offset) of a table into r20:r21:r22, its top byte into `top`.
.macro CRC32_TABLE_XOR table, top
    clr r31
    subi r30, lo8(-(\table))
    sbci r31, hi8(-(\table))
    lpm r25, Z+
    eor r20, r25
    lpm r25, Z+
    eor r21, r25
    lpm r25, Z+
    eor r22, r25
    lpm \top, Z
.endm
#endif

#if HAVE_CRC32_TABLES
; With the sum inline, nak_far is past a branch's reach.
checksum_outside:
    rjmp nak
#else
#define checksum_outside nak_far
#endif

; The reply repeats the first page and the count, which are where the frame has them.
checksum:
    ld r20, Y
    ldd r19, Y + 1
    ldd r18, Y + 2
    ldd r21, Y + 3
    UNLESS_IN_SECTION checksum_outside
    READABLE_AFTER_ERASE_AHEAD
    rcall page_address
#if ZK_CRC32_START != 0xFFFFFFFF
#error "the CRC-32 starts from all ones"
#endif
    ser r22
    ser r23
    movw r20, r22
#if HAVE_CRC32_TABLES
    ; flash_byte and crc32_update inline: the calls cost as much as the sum. The flash is read
    ; from CHECKSUM_AT, as Z is needed for the tables.
    movw CHECKSUM_AT, r30
1:  wdr
    ; What flash_byte does: a page 0 that may be torn reads as erased.
    clr PAGE_MASK
    sbrs FLAGS, PAGE0_DOUBTFUL
    rjmp 3f
    cp r12, ZERO
    cpc r13, ZERO
    brne 3f
    com PAGE_MASK
3:  ldi r19, PAGE
2:
#if HAVE_OVERLAP
    sbic IO(UCSRA), RXC
    rcall pump
#endif
    movw r30, CHECKSUM_AT
    lpm r24, Z+
    movw CHECKSUM_AT, r30
    or r24, PAGE_MASK
    CRC32_UPDATE
    dec r19
    brne 2b
    subi r18, 1
    brcc 1b
#else
1:  ldi r19, PAGE
2:  rcall flash_byte
    rcall crc32_update
    dec r19
    brne 2b
    subi r18, 1
    brcc 1b
#endif
    std Y + 4, r20
    std Y + 5, r21
    std Y + 6, r22
    std Y + 7, r23
    ori FLAGS, 1 << CLEAN_END
    ldi r23, ZK_REPLY_CHECKSUM
    ldi r22, ZK_CHECKSUM_REPLY_LENGTH
    rjmp send_frame

#if HAVE_READ_PAGE
read_page:
    ld r20, Y
    ldd r19, Y + 1
    ldi r18, 1
    clr r21
    UNLESS_IN_SECTION nak_far
    rcall flash_readable
    rcall page_address
    adiw r28, 2
    ldi r19, PAGE
1:  rcall flash_byte
    st Y+, r24
    dec r19
    brne 1b
    andi FLAGS, ~(1 << CLEAN_END)
    ldi r23, ZK_REPLY_PAGE
    ldi r22, PAGE + 2
    rjmp send_frame
#if PAGE + 2 > 255
#error "an 'r' reply of this page size would not fit its length byte"
#endif
#endif

nak_far:
    rjmp nak

write_page:
    mov r20, NEXT_PAGE
    rcall store_page
    brcs nak_far
    inc NEXT_PAGE
    ori FLAGS, 1 << CLEAN_END
#if HAVE_ERASE_AHEAD
    rcall ack
    mov r20, NEXT_PAGE
    rjmp erase_ahead
#else
    rjmp ack
#endif

; While page 0 is marked untrusted (an upload under way, or one cut short before this
; entry), the mark goes back to trusted only when the upload ended cleanly and page 0 is
; known whole (written and read back since entry, or never touched since the mark was set).
; After anything else the mark stays, the session is closed, and every reset comes back here
; until a whole upload lands.
jump:
    sbrs FLAGS, MARK_UNTRUSTED
    rjmp 2f
    sbrc FLAGS, PAGE0_DOUBTFUL
    rjmp 1f
    sbrs FLAGS, CLEAN_END
    rjmp 1f
    ldi r18, PAGE0_WHOLE
    rcall marker_write
    breq 2f
1:  ldi SESSION, 1 << SESSION_CLOSED
    rjmp nak
2:  rcall application_present
    breq nak_far
    rcall ack_and_drain
start_application:
    ; As after a reset, so the application finds the UART and the timer as on a fresh start.
    ; UCSRC is never changed from its reset value, nor UBRRH where 9600 needs no high byte.
    out IO(UCSRB), ZERO
    out IO(UCSRA), ZERO
#if UBRR_9600 > 255
    out IO(UBRRH), ZERO
#endif
    out IO(UBRRL), ZERO
    out IO(TCCR1B), ZERO
    rcall timer_restart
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
#if ZK_CRC16_START != 0xFFFF
#error "the CRC-16 starts from all ones"
#endif
    ser r22
    ser r23
1:  PUMP_IN_SHORT_LOOP
    ld r24, Z+
    rcall crc_update
    cpi r30, lo8(frame_data + ZK_PAGE_AT_HEADER + PAGE)
    brne 1b
    ; The CRC, and the page number's high byte, which is 0 for any page of the section.
    ld r18, Z+
    ld r19, Z
    ldd r24, Y + 1
    cp r18, r22
    cpc r19, r23
    cpc r24, ZERO
    brne nak_far
    ld r20, Y
    adiw r28, ZK_PAGE_AT_HEADER
    rcall store_page
    brcs nak_far
    ori FLAGS, 1 << CLEAN_END
    ldi r23, ZK_REPLY_PAGE_WRITTEN
    ldi r22, 2
#if HAVE_ERASE_AHEAD
    rcall send_frame
    lds r18, frame_data + 2
    sbrs r18, ZK_ERASE_NEXT_PAGE_BIT
    ret
    lds r20, frame_data
    inc r20
    rjmp erase_ahead
#else
    rjmp send_frame
#endif

#if HAVE_BOARD_ADDRESS
nak_far2:
    rjmp nak

; The wake-up library's address: the last two bytes of the EEPROM, the address and its
; complement; ACK once both read back.
set_board_address:
    sbrs SESSION, SESSION_PLAIN
    rjmp nak_far2
    ld r18, Y
    ldi r30, lo8(E2END - 1)
    ldi r31, hi8(E2END - 1)
    rcall eeprom_write
    brne nak_far2
#if HAVE_ADDRESS_SESSIONS
    ; The tag shows it at the next 'I'.
    mov BOARD_ADDRESS, r18
#endif
    com r18
    adiw r30, 1
    rcall eeprom_write
    brne nak_far2
    rjmp unclean_ack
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
    out IO(UBRRH), ZERO
    ld r24, Y
    out IO(UBRRL), r24
1:  sbis IO(UCSRA), RXC
    rjmp 2f
    in r0, IO(UDR)
    rjmp 1b
2:
#if HAVE_OVERLAP
    mov RING_OUT, RING_IN
#endif
    ldi r24, RATE_UNCONFIRMED
    mov LINE_RATE, r24
    rjmp forget_last_reply

line_at_base_rate:
    LINE_AT_BASE_RATE
    clr LINE_RATE
    ret
#endif

#if HAVE_LINE_RATE || HAVE_BOARD_ADDRESS
; The ACK of the rate's check or of 'A' is no clean end.
unclean_ack:
    andi FLAGS, ~(1 << CLEAN_END)
#endif
ack:
    ldi r23, ZK_REPLY_ACK
    rjmp send_reply

; ---- the EEPROM

; r18 into the mark of page 0; Z set (breq) when it reads back. Uses r0, r24, Z, X.
marker_write:
    ldi r30, lo8(PAGE0_MARKER)
    ldi r31, hi8(PAGE0_MARKER)
; Writes r18 at EEPROM address Z (eeprom_read sets the address); Z set (breq) when it reads
; back. Uses r0, r24, X.
eeprom_write:
    rcall eeprom_read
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
; The EEPROM byte at Z in r24, once no EEPROM write (the application's or ours) and no
; self-programming is under way. Uses r0, X.
eeprom_read:
    rcall wait_while_busy
    out IO(EEARH), r31
    out IO(EEARL), r30
    sbi IO(EECR), EERE
    in r24, IO(EEDR)
    ret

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
    clr ZERO
    ret

spm_and_wait:
    rcall spm_start
    rjmp wait_while_busy

; The application section reads as flash again once an erase or write is done. Uses r0,
; r24, X.
flash_readable:
    ldi r24, SPM_RWW_ENABLE
    rjmp spm_and_wait

; Z set (breq) when there is no application to start: page 0 is marked untrusted (an upload
; under way or cut short), or its reset vector, flash word 0, is erased. Uses r0, r24, r25,
; Z, X.
application_present:
    rcall marker_read
#if PAGE0_UNTRUSTED != 0
#error "the mark is tested for 0"
#endif
    tst r24
    brne 2f
    ori FLAGS, (1 << MARK_UNTRUSTED) | (1 << PAGE0_DOUBTFUL)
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

; Z = r20 * PAGE. Uses r0, r24.
page_address:
    ldi r24, PAGE
    mul r20, r24
    movw r30, r0
    clr ZERO
    ret

; The byte at Z of the application section as the jump would leave it in r24 (a page 0 that
; may be torn as erased: a host writes it again); Z moves on. Uses r0, r24, X.
flash_byte:
    PUMP
    lpm r24, Z+
    sbrs FLAGS, PAGE0_DOUBTFUL
    ret
    cpi r30, PAGE + 1
    cpc r31, ZERO
    brsh 1f
    ser r24
1:  ret

#if HAVE_ERASE_AHEAD || HAVE_BLANK_CHECK
; Starts erasing the page at Z and returns while it runs, unless (with the check) it reads
; erased already: an erase of a page of 0xFF changes nothing and costs 4.5 ms, which on a blank
; chip is half of every page's time. The flash must be readable. What is written is read back
; after the write whether or not the page was erased first. Uses r0, r24, r25, X.
erase_start:
#if HAVE_BLANK_CHECK
    ldi r25, PAGE
1:  PUMP_IN_SHORT_LOOP
    lpm r24, Z+
    cpi r24, 0xFF
    brne 2f
    dec r25
    brne 1b
2:  ; Back to the page's start, from inside it or from the next page's.
#if PAGE > 256 || (PAGE & (PAGE - 1)) != 0
#error "a page is a power of two within 256 bytes"
#endif
    sbiw r30, 1
    andi r30, lo8(-PAGE)
    tst r25
    brne 3f
    ret
3:
#endif
    ldi r24, SPM_ERASE
    rjmp spm_start
#endif

#if HAVE_ERASE_AHEAD
; Starts erasing page r20, the one after a page just written, while the host sends it; never
; past the application section. Uses r0, r18, r19, r24, r25, Z, X.
erase_ahead:
    cpi r20, APPLICATION_PAGES
    brsh 1f
    rcall page_address
    rcall erase_start
    mov ERASED_AHEAD, r20
    inc ERASED_AHEAD
1:  ret
#endif

; Puts the page at Y in the flash at page r20, in a plain session and inside the application
; section only; carry set when it did not go in. The first page since the mark was last
; trusted marks page 0 untrusted before anything is erased, so from then on every reset stays
; here, whatever instant a power cut strikes, until a 'J' trusts it again. Encrypted images
; are refused: this bootloader holds no key, and writing them as they come would report a
; garbled flash as a success. Uses r0, r18, r19, r24, r25, Y, Z, X.
store_page:
    sbrs SESSION, SESSION_PLAIN
    rjmp page_failed
    cpi r20, APPLICATION_PAGES
    brsh page_failed
    sbrc FLAGS, MARK_UNTRUSTED
    rjmp 1f
    ldi r18, PAGE0_UNTRUSTED
    rcall marker_write
    brne page_failed
    ori FLAGS, 1 << MARK_UNTRUSTED
1:  rcall program_page
    cpse r20, ZERO
    ret
    ; Page 0 is known whole only once it reads back.
    andi FLAGS, ~(1 << PAGE0_DOUBTFUL)
    brcc 2f
    ori FLAGS, 1 << PAGE0_DOUBTFUL
2:  ret

; Erases page r20 (unless an erase ahead did) and writes the page at Y into it; carry set
; when the flash does not read back as the page. Keeps r20. Uses r0, r18, r19, r24,
; r25, Z, X.
program_page:
    rcall page_address
#if HAVE_ERASE_AHEAD
    mov r18, r20
    inc r18
    cp r18, ERASED_AHEAD
    mov ERASED_AHEAD, ZERO
    breq 1f
#endif
#if HAVE_BLANK_CHECK
    ; An erase ahead of another page may still be running: the check reads the flash.
    rcall flash_readable
    rcall erase_start
    rcall wait_while_busy
#else
    ldi r24, SPM_ERASE
    rcall spm_and_wait
#endif
1:  ldi r25, PAGE / 2
    ldi r24, SPM_FILL
2:  ld r18, Y+
    ld r19, Y+
    rcall spm_start
    adiw r30, 2
    dec r25
    brne 2b
    subi r30, lo8(PAGE)
    sbci r31, hi8(PAGE)
    ldi r24, SPM_WRITE
    rcall spm_and_wait
    rcall flash_readable
    subi r28, lo8(PAGE)
    sbci r29, hi8(PAGE)
    ldi r25, PAGE
3:  PUMP_IN_SHORT_LOOP
    lpm r0, Z+
    ld r18, Y+
    cp r0, r18
    brne page_failed
    dec r25
    brne 3b
    ; Carry clear: the last comparison found the bytes equal.
    ret
page_failed:
    sec
    ret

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
; r24 into r20:r21:r22:r23, low byte first.
#if !HAVE_CRC32_TABLES
; Bit by bit, the smallest: about 18 us a byte at 7.3728 MHz. Uses r24, r25.
crc32_update:
    eor r20, r24
    ldi r25, 8
1:  lsr r23
    ror r22
    ror r21
    ror r20
    brcc 2f
    ldi r24, lo8(ZK_CRC32_POLYNOMIAL_REFLECTED)
    eor r20, r24
    ldi r24, hi8(ZK_CRC32_POLYNOMIAL_REFLECTED)
    eor r21, r24
    ldi r24, hlo8(ZK_CRC32_POLYNOMIAL_REFLECTED)
    eor r22, r24
    ldi r24, hhi8(ZK_CRC32_POLYNOMIAL_REFLECTED)
    eor r23, r24
2:  dec r25
    brne 1b
    ret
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
    OUR_ANSWER ZK_CMD_LINE_RATE, 0, unclean_ack
#endif
#if HAVE_BOARD_ADDRESS
    OUR_ANSWER ZK_CMD_BOARD_ADDRESS, 1, set_board_address
#endif
    ANSWER ZK_CMD_IDENTIFY, ZK_IDENTIFY_LENGTH, identify
#if HAVE_ADDRESS_SESSIONS
    ANSWER ZK_CMD_IDENTIFY, ZK_IDENTIFY_AT_LENGTH, identify_at
#endif
    ANSWER ZK_CMD_WRITE_PAGE, PAGE, write_page
    ANSWER ZK_CMD_REPEAT, 0, repeat
    ANSWER ZK_CMD_JUMP, 0, jump
answers_end:
; The answer to 'I' but for its last byte with sessions by address, the board address
; (send_frame_at puts it in).
info_data:
    .byte DEVICE_CODE, lo8(BOOTLOADER_VERSION), hi8(BOOTLOADER_VERSION)
    .byte ZK_TAG_SIGNATURE_0, ZK_TAG_SIGNATURE_1, ZK_OUR_LEVEL
    .byte CAPABILITIES, lo8(BOOT_START), hi8(BOOT_START)
    .byte lo8(FASTEST_RATE), hi8(FASTEST_RATE), hlo8(FASTEST_RATE)
#if HAVE_CRC32_TABLES
; The CRC-32C of a byte n shifted out of a zero register (n in its low eight bits, then eight
; steps), 4 bytes low first.
.macro CRC32_ENTRY n
    .set .Lcrc32_entry, \n
    .rept 8
    .set .Lcrc32_entry, ((.Lcrc32_entry >> 1) & 0x7FFFFFFF) ^ ((.Lcrc32_entry & 1) * ZK_CRC32_POLYNOMIAL_REFLECTED)
    .endr
    .byte .Lcrc32_entry & 0xFF, (.Lcrc32_entry >> 8) & 0xFF, (.Lcrc32_entry >> 16) & 0xFF, (.Lcrc32_entry >> 24) & 0xFF
.endm
crc32_low_nibbles:
.irp n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    CRC32_ENTRY \n
.endr
crc32_high_nibbles:
.irp n, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    CRC32_ENTRY (\n << 4)
.endr
#endif
; The start of the debug block; the whole EEPROM follows it.
debug_header_fixed:
    .byte ZK_DEBUG_HEADER_SIZE, DEVICE_CODE, lo8(BOOTLOADER_VERSION), hi8(BOOTLOADER_VERSION)
    .byte PAGE, lo8(BOOT_START), hi8(BOOT_START), lo8(E2END + 1), hi8(E2END + 1)

    .section .wake_vector, "ax", @progbits
    .global wake_vector
wake_vector:
    rjmp woken
