// SPDX-License-Identifier: MIT
// The serial bootloader of the ATmega8, 16, 32, 8515 and 8535: frames at 9600 8N1 on the
// polled UART, flash pages written in order from page 0 ('P') or by their number ('W'),
// never past the application section; a checksum over the flash, read-back, a faster line
// rate and the wake-up library's board address for a host that has seen the tag in the
// answer to 'I' (docs/protocol2.md). The chip's device code and the start of its boot
// section come from the build (DEVICE_CODE, BOOT_START, BOOTLOADER_VERSION in hundredths);
// F_CPU is the crystal.

#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/wdt.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <util/crc16.h>

#define BAUD 9600
#include <util/setbaud.h>

#include "uart_8n1.h"

enum {
    FRAME_START = 0x01,
    CMD_IDENTIFY = 'I',
    CMD_WRITE_PAGE = 'P',
    CMD_REPEAT = '4',
    CMD_JUMP = 'J',
    CMD_WRITE_PAGE_AT = 'W',
    CMD_CHECKSUM = 'C',
    CMD_READ_PAGE = 'R',
    CMD_LINE_RATE = 'B',
    CMD_BOARD_ADDRESS = 'A',
    REPLY_ACK = '3',
    REPLY_NAK = '4',
    REPLY_INFO = 'i',
    REPLY_PAGE_WRITTEN = 'w',
    REPLY_CHECKSUM = 'c',
    REPLY_PAGE = 'r',
};

// The debug request is five fixed bytes that read as a '+' frame with a wrong checksum
// followed by one more byte.
enum { DEBUG_CODE = '+', DEBUG_CHECKSUM = 0x00, DEBUG_LAST = 'B' };

enum { APPLICATION_PAGES = BOOT_START / SPM_PAGESIZE };
_Static_assert(APPLICATION_PAGES <= 255, "pages are counted in 8 bits");

// The tag that follows the device code and version in the answer to 'I': no other
// bootloader sends it, and only with it does a host send the frames after 'J' above.
enum { TAG_SIGNATURE_0 = 'Z', TAG_SIGNATURE_1 = 'k', PROTOCOL_LEVEL = 2 };
enum {
    CAN_WRITE_PAGE_AT = 1 << 0,
    CAN_CHECKSUM = 1 << 1,
    CAN_SWITCH_RATE = 1 << 2,
    CAN_ERASE_AHEAD = 1 << 3,
    CAN_READ_PAGE = 1 << 4,
    CAN_SET_BOARD_ADDRESS = 1 << 5,
};
#define FASTEST_RATE (F_CPU / 8)  // U2X with a divider of 1

// Frame lengths of the new commands.
enum {
    PAGE_AT_HEADER = 3,  // page number, flags
    PAGE_AT_LENGTH = PAGE_AT_HEADER + SPM_PAGESIZE + 2,
    CHECKSUM_LENGTH = 4,
    READ_PAGE_LENGTH = 2,
    FRAME_DATA_SIZE = PAGE_AT_LENGTH,
};
_Static_assert(PAGE_AT_LENGTH <= 255, "a frame holds at most 255 data bytes");
// The flags of 'W'.
enum { ERASE_NEXT_PAGE = 1 << 0 };

// Every time limit is counted by Timer 1 running at F_CPU / 1024 (7200 ticks a second at
// 7.3728 MHz), so it holds whatever the polling costs and however fast the line is.
#define TICKS(ms) ((uint16_t)(((uint32_t)(F_CPU / 1024) * (ms) + 999) / 1000))
enum { TIMER_CLOCK_1024 = _BV(CS12) | _BV(CS10) };
// A frame whose next byte does not come within this is dropped. Well below the host's
// 1000 ms wait for a reply, so its follow-up frame finds the bootloader listening again.
enum { FRAME_GAP_LIMIT_MS = 200 };
// After an external reset the bootloader listens this long for an 'I' before it starts the
// application: "press reset, then check" reaches any board, whatever its application does.
enum { RESET_WINDOW_MS = 500 };
// At a rate other than 9600 a line this long without a frame goes back to 9600, so a host
// that lost the switch, or a new host, always finds the bootloader at 9600.
enum { RATE_IDLE_MS = 500 };

enum { ENTERED_BY_RESET = 0, ENTERED_BY_WAKE_UP = 1 };

// WDCE, named WDTOE on the ATmega16 and 32.
enum { WATCHDOG_CHANGE_ENABLE = _BV(4) };

static const uint8_t info_data[] PROGMEM = {
    DEVICE_CODE,
    BOOTLOADER_VERSION & 0xFF,
    BOOTLOADER_VERSION >> 8,
    TAG_SIGNATURE_0,
    TAG_SIGNATURE_1,
    PROTOCOL_LEVEL,
    CAN_WRITE_PAGE_AT | CAN_CHECKSUM | CAN_SWITCH_RATE | CAN_ERASE_AHEAD | CAN_READ_PAGE |
        CAN_SET_BOARD_ADDRESS,
    BOOT_START & 0xFF,
    BOOT_START >> 8,
    FASTEST_RATE & 0xFF,
    (FASTEST_RATE >> 8) & 0xFF,
    (FASTEST_RATE >> 16) & 0xFF,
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

static uint8_t frame_data[FRAME_DATA_SIZE];
// Page 0 holds the application's reset vector: while pages are written it stays erased and
// is held here, so an upload cut short leaves no half-new application that the next reset
// would start. The first page written in a session puts it here (the one in the flash when
// that page is not page 0 itself); the jump writes it.
static uint8_t first_page[SPM_PAGESIZE];
static bool first_page_held;
// Pages count from the 'I' that opened the session. Without one (after a reset in the middle
// of an upload, say) a page would land at the wrong address. A refused 'J' closes the
// session: the next upload starts with an 'I' again. Bit 0 is the debug block's encryption
// flag.
enum { SESSION_NONE = 0, SESSION_ENCRYPTED = 1, SESSION_OPEN = 2, SESSION_CLOSED = 4 };
static uint8_t session;
static uint8_t next_page;  // of 'P'
static bool pages_written;
static uint8_t erased_ahead;  // the page erased ahead plus one; 0 for none
static uint8_t entered_by;
static uint8_t reset_causes;  // MCUCSR as it was at entry
static bool stalled;
// What a follow-up repeats, and whether the last reply ended an upload cleanly (an ACKed
// page, a written page, a checksum): only then does 'J' commit page 0.
static uint8_t last_code;
static bool clean_end;
static uint8_t reply_sum;
// The line at 9600, at a rate a 'B' switched to and no check has confirmed yet, or at a
// confirmed one.
enum { RATE_BASE, RATE_UNCONFIRMED, RATE_CONFIRMED };
static uint8_t line_rate;

// The values after a reset, so the application finds the UART and the timer as on a fresh
// start.
static void peripherals_reset(void) {
    UCSRB = 0;
    UCSRA = 0;
    UCSRC = _BV(URSEL) | _BV(UCSZ1) | _BV(UCSZ0);
    UBRRH = 0;
    UBRRL = 0;
    TCCR1B = 0;
    TCNT1 = 0;
    TIFR = _BV(OCF1A) | _BV(OCF1B) | _BV(TOV1);
}

static uint16_t ticks_since(uint16_t start) {
    return TCNT1 - start;
}

// Every wait resets the watchdog: an application may have started it, and with WDTON
// programmed nobody can stop it.
static void put(uint8_t byte) {
    while (bit_is_clear(UCSRA, UDRE)) {
        wdt_reset();
    }
    UDR = byte;
}

// True once a byte has come, false after `limit` ticks without one.
static bool byte_within(uint16_t limit) {
    const uint16_t start = TCNT1;
    while (bit_is_clear(UCSRA, RXC)) {
        wdt_reset();
        if (ticks_since(start) >= limit) {
            return false;
        }
    }
    return true;
}

// The next byte of a frame. After FRAME_GAP_LIMIT_MS without one, counted from the byte
// before, `stalled` is set and every further call returns at once, so a frame is read to its
// end and checked only there.
static uint8_t get(void) {
    if (!stalled && byte_within(TICKS(FRAME_GAP_LIMIT_MS))) {
        return UDR;
    }
    stalled = true;
    return 0;
}

// True at the start byte of a frame. Bytes that came with a framing error are noise (a
// wake-up at another rate, say).
static bool frame_starts(void) {
    wdt_reset();
    if (bit_is_clear(UCSRA, RXC)) {
        return false;
    }
    const bool broken = bit_is_set(UCSRA, FE);
    return UDR == FRAME_START && !broken;
}

// A reply goes out as it is made: start, code, length, the data bytes, the sum.
static void reply_byte(uint8_t byte) {
    reply_sum += byte;
    put(byte);
}

static void reply_start(uint8_t code, uint8_t length) {
    last_code = REPLY_NAK;
    clean_end = false;
    put(FRAME_START);
    reply_sum = 0;
    reply_byte(code);
    reply_byte(length);
}

static void reply_end(void) {
    put(reply_sum);
}

static void reply_word(uint16_t word) {
    reply_byte(word & 0xFF);
    reply_byte(word >> 8);
}

// The answer to 'I', an acknowledgement or a refusal: the replies a follow-up can repeat.
static void send_reply(uint8_t code) {
    if (code == REPLY_INFO) {
        reply_start(code, sizeof info_data);
        for (uint8_t i = 0; i < sizeof info_data; ++i) {
            reply_byte(pgm_read_byte(&info_data[i]));
        }
    } else {
        reply_start(code, 0);
    }
    reply_end();
    last_code = code;
}

// After a frame cut short (it gets no answer: the host has stopped listening by the time the
// gap is over) a follow-up asking for the last reply gets a NAK, so the page is sent again.
static void forget_last_reply(void) {
    last_code = REPLY_NAK;
    clean_end = false;
}

// A page erase or write takes about 4.5 ms, and SPM must not start while the EEPROM is being
// written (an application may have started a write just before it handed over).
static void wait_while_busy(void) {
    while (bit_is_set(SPMCR, SPMEN) || bit_is_set(EECR, EEWE)) {
        wdt_reset();
    }
}

// Starts one self-programming command on the page or word at `address` and returns while it
// runs; `word` is what SPM_FILL puts in the page buffer.
__attribute__((noinline)) static void spm_start(uint8_t command, uint16_t address, uint16_t word) {
    wait_while_busy();
    __asm__ volatile(
        "movw r0, %[word]\n\t"
        "out %[spmcr], %[command]\n\t"
        "spm\n\t"
        "clr r1"
        :
        : [word] "r"(word), [spmcr] "I"(_SFR_IO_ADDR(SPMCR)), [command] "r"(command), "z"(address)
        : "r0");
}

static void spm(uint8_t command, uint16_t address, uint16_t word) {
    spm_start(command, address, word);
    wait_while_busy();
}

// The application section reads as flash again once an erase started ahead is done.
static void flash_readable(void) {
    spm(SPM_RWW_ENABLE, 0, 0);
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
    flash_readable();
    return pgm_read_word(0) != 0xFFFF;
}

// The application section as the jump will leave it: page 0 from where it is held.
static uint8_t flash_byte(uint16_t address) {
    if (first_page_held && address < SPM_PAGESIZE) {
        return first_page[address];
    }
    return pgm_read_byte(address);
}

// Erases the page (unless an erase ahead did) and writes `data` into it, or leaves it erased
// without; true when the flash reads back as intended.
static bool program_page(uint8_t page, const uint8_t* data) {
    const uint16_t address = page * SPM_PAGESIZE;
    if (page + 1 != erased_ahead) {
        spm(SPM_ERASE, address, 0);
    }
    erased_ahead = 0;
    if (data) {
        for (uint8_t i = 0; i < SPM_PAGESIZE; i += 2) {
            spm(SPM_FILL, address + i, data[i] | (data[i + 1] << 8));
        }
        spm(SPM_WRITE, address, 0);
    }
    flash_readable();
    for (uint8_t i = 0; i < SPM_PAGESIZE; ++i) {
        if (pgm_read_byte(address + i) != (data ? data[i] : 0xFF)) {
            return false;
        }
    }
    return true;
}

// The page after one just written, erased while the host sends it.
static void erase_ahead(uint8_t page) {
    if (page < APPLICATION_PAGES) {
        spm_start(SPM_ERASE, page * SPM_PAGESIZE, 0);
        erased_ahead = page + 1;
    }
}

// Puts `data` in the flash at `page`, or page 0 where it is held. The first page of a
// session takes page 0 out of the flash first, so that from then on every reset stays here.
static bool store_page(uint8_t page, const uint8_t* data) {
    pages_written = true;
    if (!first_page_held) {
        flash_readable();
        for (uint8_t i = 0; i < SPM_PAGESIZE; ++i) {
            first_page[i] = pgm_read_byte(i);
        }
        first_page_held = true;
        if (!program_page(0, NULL)) {
            return false;
        }
    }
    if (page == 0) {
        for (uint8_t i = 0; i < SPM_PAGESIZE; ++i) {
            first_page[i] = data[i];
        }
        return true;
    }
    return program_page(page, data);
}

static void identify(void) {
    session = SESSION_OPEN | (frame_data[0] != 0 ? SESSION_ENCRYPTED : 0);
    next_page = 0;
    first_page_held = false;
    send_reply(REPLY_INFO);
}

// Encrypted images are refused: this bootloader holds no key, and writing them as they come
// would report a garbled flash as a success.
static void write_page(void) {
    const uint8_t page = next_page;
    if (session != SESSION_OPEN || page >= APPLICATION_PAGES || !store_page(page, frame_data)) {
        send_reply(REPLY_NAK);
        return;
    }
    ++next_page;
    send_reply(REPLY_ACK);
    clean_end = true;
    erase_ahead(page + 1);
}

static uint16_t word_at(const uint8_t* bytes) {
    return bytes[0] | (bytes[1] << 8);
}

// The page named, its flags, the page and a CRC-16 of all that: a frame damaged so that
// its 8-bit sum still holds cannot write a page either.
static void write_page_at(void) {
    const uint16_t page = word_at(frame_data);
    uint16_t crc = 0xFFFF;
    for (uint8_t i = 0; i < PAGE_AT_HEADER + SPM_PAGESIZE; ++i) {
        crc = _crc_xmodem_update(crc, frame_data[i]);
    }
    if (session != SESSION_OPEN || page >= APPLICATION_PAGES ||
        crc != word_at(frame_data + PAGE_AT_HEADER + SPM_PAGESIZE) ||
        !store_page(page, frame_data + PAGE_AT_HEADER)) {
        send_reply(REPLY_NAK);
        return;
    }
    reply_start(REPLY_PAGE_WRITTEN, 2);
    reply_word(page);
    reply_end();
    clean_end = true;
    if (frame_data[2] & ERASE_NEXT_PAGE) {
        erase_ahead(page + 1);
    }
}

// True when `count` pages from `first` lie in the application section (and are some).
static bool pages_in_section(uint16_t first, uint16_t count) {
    return count != 0 && first < APPLICATION_PAGES && count <= APPLICATION_PAGES - first;
}

static void send_checksum(void) {
    const uint16_t first = word_at(frame_data);
    const uint16_t count = word_at(frame_data + 2);
    if (!pages_in_section(first, count)) {
        send_reply(REPLY_NAK);
        return;
    }
    flash_readable();
    uint16_t crc = 0xFFFF;
    const uint16_t end = (first + count) * SPM_PAGESIZE;
    for (uint16_t address = first * SPM_PAGESIZE; address != end; ++address) {
        crc = _crc_xmodem_update(crc, flash_byte(address));
        wdt_reset();
    }
    reply_start(REPLY_CHECKSUM, 6);
    reply_word(first);
    reply_word(count);
    reply_word(crc);
    reply_end();
    clean_end = true;
}

static void send_page(void) {
    const uint16_t page = word_at(frame_data);
    if (!pages_in_section(page, 1)) {
        send_reply(REPLY_NAK);
        return;
    }
    flash_readable();
    reply_start(REPLY_PAGE, 2 + SPM_PAGESIZE);
    reply_word(page);
    for (uint16_t address = page * SPM_PAGESIZE; address != (page + 1) * SPM_PAGESIZE; ++address) {
        reply_byte(flash_byte(address));
    }
    reply_end();
}

static void line_at_base_rate(void) {
    uart_open_8n1();
    line_rate = RATE_BASE;
}

// Acknowledged at the rate in force, then the UART runs at F_CPU / 8 / (divider + 1) until
// a check frame at that rate confirms it (or not: see the main loop).
static void switch_rate(uint8_t divider) {
    UCSRA |= _BV(TXC);
    send_reply(REPLY_ACK);
    loop_until_bit_is_set(UCSRA, TXC);
    // U2X before the divider: the simulated chip's line takes it up with the divider.
    UCSRA = _BV(U2X);
    UBRRH = 0;
    UBRRL = divider;
    while (bit_is_set(UCSRA, RXC)) {
        (void)UDR;
    }
    line_rate = RATE_UNCONFIRMED;
    forget_last_reply();
}

static bool eeprom_write(uint16_t address, uint8_t value) {
    wait_while_busy();
    EEAR = address;
    EEDR = value;
    EECR = _BV(EEMWE);
    EECR = _BV(EEMWE) | _BV(EEWE);
    wait_while_busy();
    EECR = _BV(EERE);
    return EEDR == value;
}

// The wake-up library's address: the last two bytes of the EEPROM, the address and its
// complement.
static void set_board_address(void) {
    const uint8_t address = frame_data[0];
    const bool stored = session == SESSION_OPEN && eeprom_write(E2END - 1, address) &&
                        eeprom_write(E2END, (uint8_t)~address);
    send_reply(stored ? REPLY_ACK : REPLY_NAK);
}

__attribute__((noreturn)) static void start_application(void) {
    peripherals_reset();
    ((void (*)(void))0)();
    __builtin_unreachable();
}

// With pages written since entry, page 0 goes in only when the upload ended cleanly. After
// anything else page 0 is left erased (also when it did not read back), so every reset comes
// back here until a whole upload lands.
static void jump_to_application(bool upload_whole) {
    if (session == SESSION_OPEN && pages_written) {
        session = SESSION_CLOSED;
        pages_written = false;
        const bool written = upload_whole && program_page(0, first_page);
        first_page_held = false;
        if (!written) {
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
    clean_end = false;
    // The fuses are read through SPMCR, which must not be touched while an erase ahead runs.
    wait_while_busy();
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
        const bool was_clean = clean_end;
        send_reply(last_code);
        clean_end = was_clean && last_code == REPLY_ACK;
    } else if (code == CMD_JUMP && length == 0) {
        jump_to_application(clean_end);
    } else if (code == CMD_WRITE_PAGE_AT && length == PAGE_AT_LENGTH) {
        write_page_at();
    } else if (code == CMD_CHECKSUM && length == CHECKSUM_LENGTH) {
        send_checksum();
    } else if (code == CMD_READ_PAGE && length == READ_PAGE_LENGTH) {
        send_page();
    } else if (code == CMD_LINE_RATE && length == 1) {
        switch_rate(frame_data[0]);
    } else if (code == CMD_LINE_RATE && length == 0) {
        send_reply(REPLY_ACK);
    } else if (code == CMD_BOARD_ADDRESS && length == 1) {
        set_board_address();
    } else {
        send_reply(REPLY_NAK);
    }
}

// The rest of a frame after its start byte, checked and answered.
static void receive_frame(void) {
    stalled = false;
    const uint8_t code = get();
    const uint8_t length = get();
    uint8_t sum = code + length;
    for (uint8_t i = 0; i != length; ++i) {
        const uint8_t byte = get();
        if (i < FRAME_DATA_SIZE) {
            frame_data[i] = byte;
        }
        sum += byte;
    }
    const uint8_t checksum = get();
    const bool good = !stalled && checksum == sum;
    if (line_rate == RATE_UNCONFIRMED) {
        // Only the check frame confirms a new rate; anything else says that the two sides
        // do not hear each other at it.
        if (good && code == CMD_LINE_RATE && length == 0) {
            line_rate = RATE_CONFIRMED;
            send_reply(REPLY_ACK);
        } else {
            line_at_base_rate();
        }
        return;
    }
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
    } else if (!good) {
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
    line_at_base_rate();
    TCCR1A = 0;
    TCCR1B = TIMER_CLOCK_1024;
    // The window and the rate's idle limit count the time between frames: a frame that
    // starts in time is read to its end.
    uint16_t window_left = TICKS(RESET_WINDOW_MS);
    uint16_t quiet_since = TCNT1;
    for (;;) {
        const uint16_t quiet = ticks_since(quiet_since);
        if (frame_starts()) {
            window_left = quiet < window_left ? window_left - quiet : 0;
            receive_frame();
            quiet_since = TCNT1;
        } else if (reset_into_application && session == SESSION_NONE && quiet >= window_left) {
            start_application();
        } else if (line_rate != RATE_BASE && quiet >= TICKS(RATE_IDLE_MS)) {
            line_at_base_rate();
            forget_last_reply();
        }
    }
}
