// SPDX-License-Identifier: MIT
// The serial bootloader of the ATmega8, 16, 32, 8515 and 8535: frames at 9600 8N1 on the
// polled UART, flash pages written in order from page 0, never past the application section.
// The chip's device code and the start of its boot section come from the build (DEVICE_CODE,
// BOOT_START, BOOTLOADER_VERSION in hundredths); F_CPU is the crystal.

#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/wdt.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <util/delay.h>

#define BAUD 9600
#include <util/setbaud.h>

#include "uart_8n1.h"

enum {
    FRAME_START = 0x01,
    CMD_IDENTIFY = 'I',
    CMD_WRITE_PAGE = 'P',
    CMD_REPEAT = '4',
    CMD_JUMP = 'J',
    REPLY_ACK = '3',
    REPLY_NAK = '4',
    REPLY_INFO = 'i',
};
// What the last reply was, as the bootloader keeps it: the acknowledgement of a page is told
// apart from any other, since only after it did an upload end cleanly. It goes on the line as
// REPLY_ACK.
enum { PAGE_MARK = 0x80, REPLY_PAGE_ACK = REPLY_ACK | PAGE_MARK };

// The debug request is five fixed bytes that read as a '+' frame with a wrong checksum
// followed by one more byte.
enum { DEBUG_CODE = '+', DEBUG_CHECKSUM = 0x00, DEBUG_LAST = 'B' };

enum { APPLICATION_PAGES = BOOT_START / SPM_PAGESIZE };

// A frame whose next byte does not come within this is dropped. Well below the host's
// 1000 ms wait for a reply, so its follow-up frame finds the bootloader listening again.
enum { FRAME_GAP_LIMIT_MS = 200 };
// After an external reset the bootloader listens this long for an 'I' before it starts the
// application: "press reset, then check" reaches any board, whatever its application does.
enum { RESET_WINDOW_MS = 500 };
// Every wait polls the UART in these steps; time is counted in them.
enum { POLL_STEP_US = 50, POLLS_PER_MS = 1000 / POLL_STEP_US };
enum {
    FRAME_GAP_POLLS = FRAME_GAP_LIMIT_MS * POLLS_PER_MS,
    RESET_WINDOW_POLLS = RESET_WINDOW_MS * POLLS_PER_MS,
};
_Static_assert(RESET_WINDOW_MS <= INT16_MAX / POLLS_PER_MS, "the polls are counted in 16 bits");

enum { ENTERED_BY_RESET = 0, ENTERED_BY_WAKE_UP = 1 };

// WDCE, named WDTOE on the ATmega16 and 32.
enum { WATCHDOG_CHANGE_ENABLE = _BV(4) };

// The answer to 'I' never changes.
enum { INFO_LENGTH = 3 };
static const uint8_t info_reply[] PROGMEM = {
    FRAME_START,
    REPLY_INFO,
    INFO_LENGTH,
    DEVICE_CODE,
    BOOTLOADER_VERSION & 0xFF,
    BOOTLOADER_VERSION >> 8,
    (REPLY_INFO + INFO_LENGTH + DEVICE_CODE + (BOOTLOADER_VERSION & 0xFF) +
     (BOOTLOADER_VERSION >> 8)) &
        0xFF,
};

// The start of the debug block; the whole EEPROM follows it.
enum { DEBUG_HEADER_SIZE = 16 };
static const uint8_t debug_header_fixed[] PROGMEM = {
    DEBUG_HEADER_SIZE,       DEVICE_CODE,        BOOTLOADER_VERSION & 0xFF,
    BOOTLOADER_VERSION >> 8, SPM_PAGESIZE,       BOOT_START & 0xFF,
    BOOT_START >> 8,         (E2END + 1) & 0xFF, (E2END + 1) >> 8,
};

// Self-programming commands (SPMCR values).
enum {
    SPM_FILL = _BV(SPMEN),
    SPM_ERASE = _BV(PGERS) | _BV(SPMEN),
    SPM_WRITE = _BV(PGWRT) | _BV(SPMEN),
    SPM_READ_FUSES = _BV(BLBSET) | _BV(SPMEN),
    SPM_RWW_ENABLE = _BV(RWWSRE) | _BV(SPMEN),
};
// Where the fuse and lock bytes appear to LPM after SPM_READ_FUSES.
enum { FUSE_LOW_Z = 0, LOCK_BITS_Z = 1, FUSE_HIGH_Z = 3 };

static uint8_t frame_data[SPM_PAGESIZE];
// Page 0 holds the application's reset vector: it stays erased until the jump, so an upload
// cut short leaves no half-new application that the next reset would start. Its frame is
// received straight into this buffer, which holds it while pages follow.
static uint8_t first_page[SPM_PAGESIZE];
// Pages count from the 'I' that opened the session. Without one (after a reset in the middle
// of an upload, say) a page would land at the wrong address. A refused 'J' closes the
// session: the next upload starts with an 'I' again. Bit 0 is the debug block's encryption
// flag.
enum { SESSION_NONE = 0, SESSION_ENCRYPTED = 1, SESSION_OPEN = 2, SESSION_CLOSED = 4 };
static uint8_t session;
static uint8_t next_page;  // in a plain session, page 0 is held once it is not 0
static uint8_t entered_by;
static uint8_t reset_causes;  // MCUCSR as it was at entry
static bool stalled;
static uint8_t last_code;

// The values after a reset, so the application finds the UART as on a fresh start.
static void uart_reset(void) {
    UCSRB = 0;
    UCSRA = 0;
    UCSRC = _BV(URSEL) | _BV(UCSZ1) | _BV(UCSZ0);
    UBRRH = 0;
    UBRRL = 0;
}

// Every wait resets the watchdog: an application may have started it, and with WDTON
// programmed nobody can stop it.
static void put(uint8_t byte) {
    while (bit_is_clear(UCSRA, UDRE)) {
        wdt_reset();
    }
    UDR = byte;
}

static void poll_step(void) {
    wdt_reset();
    _delay_us(POLL_STEP_US);
}

// True once a byte has come, false after `polls` steps without one.
static bool byte_within(uint16_t polls) {
    while (bit_is_clear(UCSRA, RXC)) {
        if (polls-- == 0) {
            return false;
        }
        poll_step();
    }
    return true;
}

// The next byte of a frame. After FRAME_GAP_LIMIT_MS without one, counted from the byte
// before, `stalled` is set and every further call returns at once, so a frame is read to its
// end and checked only there.
static uint8_t get(void) {
    if (!stalled && byte_within(FRAME_GAP_POLLS)) {
        return UDR;
    }
    stalled = true;
    return 0;
}

// True at the start byte of a frame, false after a poll step without one. Bytes that came
// with a framing error are noise (a wake-up at another rate, say).
static bool frame_starts(void) {
    if (bit_is_clear(UCSRA, RXC)) {
        poll_step();
        return false;
    }
    const bool broken = bit_is_set(UCSRA, FE);
    return UDR == FRAME_START && !broken;
}

// A reply is either the answer to 'I' or an acknowledgement or refusal without data, so the
// code alone says what it holds.
static void send_reply(uint8_t kept) {
    last_code = kept;
    const uint8_t code = kept & ~PAGE_MARK;
    if (code == REPLY_INFO) {
        for (uint8_t i = 0; i < sizeof info_reply; ++i) {
            put(pgm_read_byte(&info_reply[i]));
        }
        return;
    }
    put(FRAME_START);
    put(code);
    put(0);
    put(code);
}

// After a frame cut short (it gets no answer: the host has stopped listening by the time the
// gap is over) a follow-up asking for the last reply gets a NAK, so the page is sent again.
static void forget_last_reply(void) {
    last_code = REPLY_NAK;
}

// A page erase or write takes about 4.5 ms, and SPM must not start while the EEPROM is being
// written (an application may have started a write just before it handed over).
static void wait_while_busy(void) {
    while (bit_is_set(SPMCR, SPMEN) || bit_is_set(EECR, EEWE)) {
        wdt_reset();
    }
}

// One self-programming command on the page or word at `address`; `word` is what SPM_FILL
// puts in the page buffer.
__attribute__((noinline)) static void spm(uint8_t command, uint16_t address, uint16_t word) {
    wait_while_busy();
    __asm__ volatile(
        "movw r0, %[word]\n\t"
        "out %[spmcr], %[command]\n\t"
        "spm\n\t"
        "clr r1"
        :
        : [word] "r"(word), [spmcr] "I"(_SFR_IO_ADDR(SPMCR)), [command] "r"(command), "z"(address)
        : "r0");
    wait_while_busy();
}

__attribute__((noinline)) static void put_fuse_byte(uint16_t z) {
    uint8_t value;
    __asm__ volatile(
        "out %[spmcr], %[command]\n\t"
        "lpm %[value], Z"
        : [value] "=r"(value)
        : [spmcr] "I"(_SFR_IO_ADDR(SPMCR)), [command] "r"((uint8_t)SPM_READ_FUSES), "z"(z));
    put(value);
}

static bool application_present(void) {
    return pgm_read_word(0) != 0xFFFF;
}

// Erases the page and writes `data` into it, or leaves it erased without; true when the
// flash reads back as intended.
static bool program_page(uint8_t page, const uint8_t* data) {
    const uint16_t address = page * SPM_PAGESIZE;
    spm(SPM_ERASE, address, 0);
    if (data) {
        for (uint8_t i = 0; i < SPM_PAGESIZE; i += 2) {
            spm(SPM_FILL, address + i, data[i] | (data[i + 1] << 8));
        }
        spm(SPM_WRITE, address, 0);
    }
    spm(SPM_RWW_ENABLE, 0, 0);
    for (uint8_t i = 0; i < SPM_PAGESIZE; ++i) {
        if (pgm_read_byte(address + i) != (data ? data[i] : 0xFF)) {
            return false;
        }
    }
    return true;
}

static void identify(void) {
    session = SESSION_OPEN | (frame_data[0] != 0 ? SESSION_ENCRYPTED : 0);
    next_page = 0;
    send_reply(REPLY_INFO);
}

// Encrypted images are refused: this bootloader holds no key, and writing them as they come
// would report a garbled flash as a success.
static void write_page(void) {
    if (session != SESSION_OPEN || next_page >= APPLICATION_PAGES) {
        send_reply(REPLY_NAK);
        return;
    }
    if (!program_page(next_page, next_page == 0 ? NULL : frame_data)) {
        send_reply(REPLY_NAK);
        return;
    }
    ++next_page;
    send_reply(REPLY_PAGE_ACK);
}

__attribute__((noreturn)) static void start_application(void) {
    uart_reset();
    ((void (*)(void))0)();
    __builtin_unreachable();
}

// With pages written since entry, page 0 goes in only when the upload ended cleanly. After
// anything else the held page is dropped and page 0 erased again (also when it did not read
// back), so every reset comes back here until a whole upload lands.
static void jump_to_application(bool upload_whole) {
    if (session == SESSION_OPEN && next_page != 0) {
        session = SESSION_CLOSED;
        if (!upload_whole || !program_page(0, first_page)) {
            program_page(0, NULL);
            send_reply(REPLY_NAK);
            return;
        }
    }
    if (!application_present()) {
        send_reply(REPLY_NAK);
        return;
    }
    // TXC comes up once the acknowledgement has left the shift register: the UART must not
    // be reset before.
    UCSRA |= _BV(TXC);
    send_reply(REPLY_ACK);
    loop_until_bit_is_set(UCSRA, TXC);
    start_application();
}

// Not the end of an upload: a follow-up gets the same reply as before, but no longer one
// that lets 'J' commit page 0.
static void send_debug_block(void) {
    last_code &= ~PAGE_MARK;
    for (uint8_t i = 0; i < sizeof debug_header_fixed; ++i) {
        put(pgm_read_byte(&debug_header_fixed[i]));
    }
    put(reset_causes);
    put(entered_by);
    put_fuse_byte(FUSE_LOW_Z);
    put_fuse_byte(FUSE_HIGH_Z);
    put_fuse_byte(LOCK_BITS_Z);
    put(next_page);
    put(session & SESSION_ENCRYPTED);
    for (uint16_t i = 0; i <= E2END; ++i) {
        wait_while_busy();
        EEAR = i;
        EECR = _BV(EERE);
        put(EEDR);
    }
}

static void answer(uint8_t code, uint8_t length) {
    if (code == CMD_IDENTIFY && length == 1) {
        identify();
    } else if (code == CMD_WRITE_PAGE && length == SPM_PAGESIZE) {
        write_page();
    } else if (code == CMD_REPEAT && length == 0) {
        send_reply(last_code);
    } else if (code == CMD_JUMP && length == 0) {
        jump_to_application(last_code == REPLY_PAGE_ACK);
    } else {
        send_reply(REPLY_NAK);
    }
}

// The rest of a frame after its start byte, checked and answered.
static void receive_frame(void) {
    stalled = false;
    const uint8_t code = get();
    const uint8_t length = get();
    uint8_t* const data = code == CMD_WRITE_PAGE && next_page == 0 ? first_page : frame_data;
    uint8_t sum = code + length;
    for (uint8_t i = 0; i != length; ++i) {
        const uint8_t byte = get();
        if (i < SPM_PAGESIZE) {
            data[i] = byte;
        }
        sum += byte;
    }
    const uint8_t checksum = get();
    if (stalled) {
        forget_last_reply();
    } else if (code == DEBUG_CODE && length == 0 && checksum == DEBUG_CHECKSUM) {
        const uint8_t next = get();
        if (next == DEBUG_LAST) {
            send_debug_block();
            return;
        }
        // Not the request after all: the byte is what it is. A frame that starts with it was
        // sent without waiting for an answer, and one now would cost it bytes.
        if (next == FRAME_START) {
            receive_frame();
            return;
        }
        send_reply(REPLY_NAK);
    } else if (checksum != sum) {
        send_reply(REPLY_NAK);
    } else {
        answer(code, length);
    }
}

__attribute__((noreturn, used)) void bootloader(uint8_t how) {
    reset_causes = MCUCSR;
    const bool reset_into_application = how == ENTERED_BY_RESET && application_present();
    if (reset_into_application && bit_is_clear(reset_causes, EXTRF)) {
        start_application();
    }
    // Cleared once taken, so that a later watchdog or brown-out reset opens no window.
    MCUCSR = reset_causes & ~_BV(EXTRF);
    // An application's watchdog would cut the session short. Interrupts have been off since
    // entry, so nothing can come between the two writes of the timed sequence.
    WDTCR = WATCHDOG_CHANGE_ENABLE | _BV(WDE);
    WDTCR = 0;
    entered_by = how;
    forget_last_reply();
    uart_open_8n1();
    // The window counts the time between frames: a frame that starts in it is read to its end.
    uint16_t window_left = RESET_WINDOW_POLLS;
    for (;;) {
        if (frame_starts()) {
            receive_frame();
        } else if (reset_into_application && session == SESSION_NONE && --window_left == 0) {
            start_application();
        }
    }
}
