// SPDX-License-Identifier: MIT
#pragma once
// What simavr leaves out of self-programming on these chips: a page erase or write takes
// time (SPMEN reads as set until it is done, while the firmware polls), and the fuse and
// lock bytes can be read with LPM after setting BLBSET. It also logs every page erased and
// written.

#include <cstdint>
#include <functional>

extern "C" {
#include <sim_avr.h>
}

class EventLog;
class SimulatedChip;

class SelfProgramming {
public:
    // About 4.5 ms each on these chips.
    static constexpr double kPageEraseSeconds = 0.0045;
    static constexpr double kPageWriteSeconds = 0.0045;

    SelfProgramming(SimulatedChip& chip, EventLog& log);
    SelfProgramming(const SelfProgramming&) = delete;
    SelfProgramming& operator=(const SelfProgramming&) = delete;

    // Called for each page erase or write before it is carried out, with how long it takes.
    void OnOperation(std::function<void(unsigned page, bool erase, double seconds)> listener) {
        m_onOperation = std::move(listener);
    }

    unsigned PagesErased() const { return m_pagesErased; }
    unsigned PagesWritten() const { return m_pagesWritten; }

private:
    static int OnIoctl(avr_io_t* io, uint32_t control, void* parameter);
    static uint8_t OnControlRead(avr_t* avr, avr_io_addr_t address, void* self);
    static void OnControlWrite(avr_irq_t* irq, uint32_t value, void* self);
    static avr_cycle_count_t HideFuses(avr_t* avr, avr_cycle_count_t when, void* self);

    void OnInstruction();
    void ShowFuses();
    void HideFusesNow();
    void ChipReset();

    // simavr hands its ioctl calls to the module structure; the owner is found beside it.
    struct Module {
        avr_io_t io;
        SelfProgramming* owner;
    };

    Module m_module{};
    SimulatedChip& m_chip;
    EventLog& m_log;
    avr_cycle_count_t m_busyUntil = 0;
    bool m_fusesShown = false;
    uint8_t m_hiddenBytes[4] = {};
    unsigned m_pagesErased = 0;
    unsigned m_pagesWritten = 0;
    std::function<void(unsigned, bool, double)> m_onOperation;
};
