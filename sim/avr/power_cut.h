// SPDX-License-Identifier: MIT
#pragma once
// A power cut at one chosen instant of the chip's storage operations: page erases and writes by
// SPM and EEPROM writes, counted from 1 in the order the firmware starts them. What the cut
// operation was changing is torn, each bit taken from before it or after it (after with the
// chance of how far it had got), and the chip starts again as after a power-on.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <sim_avr.h>
}

class EventLog;
class SelfProgramming;
class SimulatedChip;

struct PowerCutPlan {
    unsigned operation = 0;  // 1 for the first; 0: no cut
    double fraction = 0;     // how far through it, 0 to 1
    uint32_t seed = 1;       // of the bits torn
};

class PowerCut {
public:
    // An EEPROM write takes this long on these chips.
    static constexpr double kEepromWriteSeconds = 0.0085;

    PowerCut(SimulatedChip& chip, SelfProgramming& programming, EventLog& log, PowerCutPlan plan);
    PowerCut(const PowerCut&) = delete;
    PowerCut& operator=(const PowerCut&) = delete;

private:
    static void OnEepromControl(avr_irq_t* irq, uint32_t value, void* self);
    void OnFlash(unsigned page, bool erase, double seconds);
    void OnEepromWrite();
    // Counts one operation: true when it is the one to cut.
    bool IsTheOneCut();
    // `before` and `after` mixed bit by bit; counts the bits that differ and those left as before.
    uint8_t Torn(uint8_t before, uint8_t after);
    void CutAfter(double seconds, const std::string& what);
    void Restart();

    SimulatedChip& m_chip;
    EventLog& m_log;
    PowerCutPlan m_plan;
    std::mt19937 m_random;
    unsigned m_operations = 0;
    std::vector<uint8_t> m_eeprom;  // as the writes so far left it
    // What the cut operation changes: the flash page's bytes before it, or the EEPROM byte.
    std::vector<uint8_t> m_before;
    uint32_t m_address = 0;
    bool m_inFlash = false;
    unsigned m_changedBits = 0;
    unsigned m_bitsBefore = 0;
    std::string m_what;
};
