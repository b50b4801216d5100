// The serial bootloader of the ATmega8, 16, 32, 8515 and 8535: frames at 9600 8N1 on the
// polled UART, flash pages written in order from page 0, never past the application section.
// The chip's device code and the start of its boot section come from the build (DEVICE_CODE,
// BOOT_START, BOOTLOADER_VERSION in hundredths); F_CPU is the crystal.

#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/wdt.h>
#include <stdbool.h>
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

// The debug request is five fixed bytes that read as a '+' frame with a wrong checksum
// followed by one more byte.
enum { DEBUG_CODE = '+', DEBUG_CHECKSUM = 0x00, DEBUG_LAST = 'B' };

enum { APPLICATION_PAGES = BOOT_START / SPM_PAGESIZE };

// A frame whose next byte does not come within this is dropped. Well below the host's
// 1000 ms wait for a reply, so its follow-up frame finds the bootloader listening again.
enum { FRAME_GAP_LIMIT_MS = 200, POLL_STEP_US = 50 };

enum { ENTERED_BY_RESET = 0, ENTERED_BY_WAKE_UP = 1 };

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
// cut short leaves no half-new application that the next reset would start.
static uint8_t first_page[SPM_PAGESIZE];
static bool first_page_pending;
// Pages count from the 'I' that opened the session. Without one (after a reset in the middle
// of an upload, say) a page would land at the wrong address.
static bool session_open;
static uint8_t next_page;
static bool encrypted;
static uint8_t entered_by;
static bool stalled;

static uint8_t last_code;
static uint8_t last_length;
static uint8_t last_data[3];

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

// The next byte of a frame. After FRAME_GAP_LIMIT_MS without one, `stalled` is set and every
// further call returns at once, so a frame is read to its end and checked only there.
static uint8_t get(void) {
    for (uint16_t waited = 0; !stalled; ++waited) {
        if (bit_is_set(UCSRA, RXC)) {
            return UDR;
        }
        if (waited == FRAME_GAP_LIMIT_MS * 1000U / POLL_STEP_US) {
            stalled = true;
        }
        wdt_reset();
        _delay_us(POLL_STEP_US);
    }
    return 0;
}

// Bytes that came with a framing error are noise (a wake-up at another rate, say).
static void wait_for_frame_start(void) {
    for (;;) {
        while (bit_is_clear(UCSRA, RXC)) {
            wdt_reset();
        }
        const bool broken = bit_is_set(UCSRA, FE);
        if (UDR == FRAME_START && !broken) {
            return;
        }
    }
}

static void send_reply(uint8_t code, uint8_t length) {
    last_code = code;
    last_length = length;
    uint8_t sum = code + length;
    put(FRAME_START);
    put(code);
    put(length);
    for (uint8_t i = 0; i < length; ++i) {
        sum += last_data[i];
        put(last_data[i]);
    }
    put(sum);
}

static void reply(uint8_t code) {
    send_reply(code, 0);
}

// After a frame cut short (it gets no answer: the host has stopped listening by the time the
// gap is over) a follow-up asking for the last reply gets a NAK, so the page is sent again.
static void forget_last_reply(void) {
    last_code = REPLY_NAK;
    last_length = 0;
}

// One self-programming command on the page or word at `address`; `word` is what SPM_FILL
// puts in the page buffer.
static void spm(uint8_t command, uint16_t address, uint16_t word) {
    loop_until_bit_is_clear(SPMCR, SPMEN);
    __asm__ volatile(
        "movw r0, %[word]\n\t"
        "out %[spmcr], %[command]\n\t"
        "spm\n\t"
        "clr r1"
        :
        : [word] "r"(word), [spmcr] "I"(_SFR_IO_ADDR(SPMCR)), [command] "r"(command), "z"(address)
        : "r0");
    loop_until_bit_is_clear(SPMCR, SPMEN);
}

static uint8_t read_fuse_byte(uint16_t z) {
    uint8_t value;
    __asm__ volatile(
        "out %[spmcr], %[command]\n\t"
        "lpm %[value], Z"
        : [value] "=r"(value)
        : [spmcr] "I"(_SFR_IO_ADDR(SPMCR)), [command] "r"((uint8_t)SPM_READ_FUSES), "z"(z));
    return value;
}

static bool application_present(void) {
    return pgm_read_word(0) != 0xFFFF;
}

static void copy_page(uint8_t* to, const uint8_t* from) {
    for (uint8_t i = 0; i < SPM_PAGESIZE; ++i) {
        to[i] = from[i];
    }
}

// Erases the page and, unless `erase_only`, writes the frame's data into it; true when the
// flash reads back as intended.
static bool program_page(uint8_t page, bool erase_only) {
    const uint16_t address = page * SPM_PAGESIZE;
    spm(SPM_ERASE, address, 0);
    if (!erase_only) {
        for (uint8_t i = 0; i < SPM_PAGESIZE; i += 2) {
            spm(SPM_FILL, address + i, frame_data[i] | (frame_data[i + 1] << 8));
        }
        spm(SPM_WRITE, address, 0);
    }
    spm(SPM_RWW_ENABLE, 0, 0);
    for (uint8_t i = 0; i < SPM_PAGESIZE; ++i) {
        if (pgm_read_byte(address + i) != (erase_only ? 0xFF : frame_data[i])) {
            return false;
        }
    }
    return true;
}

static void identify(void) {
    encrypted = frame_data[0] != 0;
    session_open = true;
    next_page = 0;
    first_page_pending = false;
    last_data[0] = DEVICE_CODE;
    last_data[1] = BOOTLOADER_VERSION & 0xFF;
    last_data[2] = BOOTLOADER_VERSION >> 8;
    send_reply(REPLY_INFO, 3);
}

// Encrypted images are refused: this bootloader holds no key, and writing them as they come
// would report a garbled flash as a success.
static void write_page(void) {
    if (!session_open || encrypted || next_page >= APPLICATION_PAGES) {
        reply(REPLY_NAK);
        return;
    }
    const bool first = next_page == 0;
    if (!program_page(next_page, first)) {
        reply(REPLY_NAK);
        return;
    }
    if (first) {
        copy_page(first_page, frame_data);
        first_page_pending = true;
    }
    ++next_page;
    reply(REPLY_ACK);
}

static void jump_to_application(void) {
    if (first_page_pending) {
        copy_page(frame_data, first_page);
        if (!program_page(0, false)) {
            reply(REPLY_NAK);
            return;
        }
        first_page_pending = false;
    }
    if (!application_present()) {
        reply(REPLY_NAK);
        return;
    }
    // TXC comes up once the acknowledgement has left the shift register: the UART must not
    // be reset before.
    UCSRA |= _BV(TXC);
    reply(REPLY_ACK);
    loop_until_bit_is_set(UCSRA, TXC);
    uart_reset();
    ((void (*)(void))0)();
}

static void send_debug_block(void) {
    for (uint8_t i = 0; i < sizeof debug_header_fixed; ++i) {
        put(pgm_read_byte(&debug_header_fixed[i]));
    }
    put(MCUCSR);
    put(entered_by);
    put(read_fuse_byte(FUSE_LOW_Z));
    put(read_fuse_byte(FUSE_HIGH_Z));
    put(read_fuse_byte(LOCK_BITS_Z));
    put(next_page);
    put(encrypted);
    for (uint16_t i = 0; i <= E2END; ++i) {
        put(eeprom_read_byte((const uint8_t*)i));
    }
}

static void answer(uint8_t code, uint8_t length) {
    switch (code) {
        case CMD_IDENTIFY:
            if (length == 1) {
                identify();
                return;
            }
            break;
        case CMD_WRITE_PAGE:
            if (length == SPM_PAGESIZE) {
                write_page();
                return;
            }
            break;
        case CMD_REPEAT:
            if (length == 0) {
                send_reply(last_code, last_length);
                return;
            }
            break;
        case CMD_JUMP:
            if (length == 0) {
                jump_to_application();
                return;
            }
            break;
    }
    reply(REPLY_NAK);
}

// The rest of a frame after its start byte, checked and answered.
static void receive_frame(void) {
    stalled = false;
    const uint8_t code = get();
    const uint8_t length = get();
    uint8_t sum = code + length;
    for (uint8_t i = 0; i != length; ++i) {
        const uint8_t byte = get();
        if (i < SPM_PAGESIZE) {
            frame_data[i] = byte;
        }
        sum += byte;
    }
    const uint8_t checksum = get();
    if (stalled) {
        forget_last_reply();
    } else if (code == DEBUG_CODE && length == 0 && checksum == DEBUG_CHECKSUM &&
               get() == DEBUG_LAST && !stalled) {
        send_debug_block();
    } else if (checksum != sum) {
        reply(REPLY_NAK);
    } else {
        answer(code, length);
    }
}

__attribute__((noreturn, used)) void bootloader(uint8_t how) {
    if (how == ENTERED_BY_RESET && application_present()) {
        ((void (*)(void))0)();
    }
    // An application's watchdog would cut the session short.
    wdt_disable();
    entered_by = how;
    forget_last_reply();
    uart_open_8n1();
    for (;;) {
        wait_for_frame_start();
        receive_frame();
    }
}
