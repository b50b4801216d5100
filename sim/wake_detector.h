// SPDX-License-Identifier: MIT
#pragma once
// Recognises the wake-up sequences in the bytes the application hears:
// ESC "upd_new_sw" (address 0) or ESC 'u' and three decimal digits (address 1..255).

#include <cstdint>
#include <optional>
#include <string>

#include "line_byte.h"

struct WakeUp {
    bool keyword = false;  // ESC "upd_new_sw"; otherwise addressed
    unsigned address = 0;  // the three digits' value for an addressed wake-up
    // The first rate other than the application's that one of its bytes came at; 0 when
    // every byte came at the application's rate.
    uint32_t wrongBaud = 0;
};

class WakeDetector {
public:
    explicit WakeDetector(uint32_t appBaud) : m_appBaud(appBaud) {}

    // A complete sequence, whoever it addresses and at whatever rate it came.
    std::optional<WakeUp> Feed(const LineByte& byte);
    void Reset() { m_collecting = false; }

private:
    void NoteRate(const LineByte& byte);

    uint32_t m_appBaud;
    bool m_collecting = false;
    std::string m_text;  // what followed the ESC so far
    uint32_t m_wrongBaud = 0;
};
