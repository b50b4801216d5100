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
    bool atAppRate = false;
    uint32_t baud = 0;  // the rate the bytes were read at, when not at the application's
};

class WakeDetector {
public:
    explicit WakeDetector(uint32_t appBaud) : m_appBaud(appBaud) {}

    // A complete sequence, whoever it addresses.
    std::optional<WakeUp> Feed(const LineByte& byte);
    void Reset() { m_collecting = false; }

private:
    bool AtAppRate() const;

    uint32_t m_appBaud;
    bool m_collecting = false;
    std::string m_text;  // what followed the ESC so far
    uint32_t m_firstBaud = 0;
    uint32_t m_wrongBaud = 0;
    uint64_t m_firstReadId = 0;
    bool m_oneRead = true;
};
