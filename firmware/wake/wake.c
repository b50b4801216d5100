// SPDX-License-Identifier: MIT
#include "wake.h"

#include <avr/eeprom.h>
#include <avr/interrupt.h>
#include <avr/io.h>

#include "protocol/constants.h"

static const char keyword[] = ZK_WAKE_KEYWORD;

// What must follow the ESC: the keyword, or 'u' and three digits.
static char sequence[sizeof keyword - 1];
static uint8_t sequence_length;
static uint8_t matched;
static bool collecting;

void wake_init(uint8_t address) {
    collecting = false;
    if (address == 0) {
        for (uint8_t i = 0; i < sizeof sequence; ++i) {
            sequence[i] = keyword[i];
        }
        sequence_length = sizeof sequence;
        return;
    }
    sequence[0] = ZK_WAKE_ADDRESSED;
    sequence[1] = '0' + address / 100;
    sequence[2] = '0' + address / 10 % 10;
    sequence[3] = '0' + address % 10;
    sequence_length = 4;
}

bool wake_feed(uint8_t byte) {
    if (byte == ZK_WAKE_ESCAPE) {
        collecting = true;
        matched = 0;
        return false;
    }
    if (!collecting) {
        return false;
    }
    if (byte != (uint8_t)sequence[matched]) {
        collecting = false;
        return false;
    }
    if (++matched < sequence_length) {
        return false;
    }
    collecting = false;
    return true;
}

void wake_enter_bootloader(void) {
    cli();
    UCSRB = 0;
    // The bootloader's wake-up entry is the last word of the flash, whatever the size of the
    // boot section.
    ((void (*)(void))((FLASHEND - 1) / 2))();
    __builtin_unreachable();
}

uint8_t wake_stored_address(void) {
    const uint8_t address = eeprom_read_byte((const uint8_t*)(E2END - 1));
    const uint8_t complement = eeprom_read_byte((const uint8_t*)E2END);
    const uint8_t expected = ~address;
    return complement == expected ? address : 0;
}
