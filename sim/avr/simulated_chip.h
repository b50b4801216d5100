// SPDX-License-Identifier: MIT
#pragma once
// One simavr core playing one of the five chips: made, loaded with the bootloader and the
// application, and run a slice of clock cycles at a time by its owner.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chip_models.h"

struct avr_t;
class FlashImage;

// Why the chip started again: its reset pin, its watchdog, or the power gone and back.
enum class ResetCause { External, Watchdog, PowerOn };

class SimulatedChip {
public:
    SimulatedChip() = default;
    ~SimulatedChip();
    SimulatedChip(const SimulatedChip&) = delete;
    SimulatedChip& operator=(const SimulatedChip&) = delete;

    bool Create(const ChipModel& model, uint32_t clockHz, std::string* error);
    // The bootloader must start where a boot section starts; the chip then resets into it
    // (BOOTRST programmed) and reports the high fuse that selects that section.
    bool LoadBootloader(const FlashImage& image, std::string* error);
    // The application must end below the bootloader.
    bool LoadApplication(const FlashImage& image, std::string* error);
    // Raw bytes from address 0; the rest stays erased.
    bool LoadEeprom(const std::vector<uint8_t>& bytes, std::string* error);
    // Starts the program from the reset vector.
    void Reset();
    // The reset pin pulled low and let go: every register to its reset value, the program
    // from the reset vector, EXTRF added to the reset causes. The clock runs on.
    void ExternalReset();
    // The power gone and back: every register to its reset value, PORF alone in the reset
    // causes, the program from the reset vector. Flash and EEPROM keep what they hold.
    void PowerCycle();
    // Called after each reset once the chip runs (ExternalReset's, PowerCycle's and the
    // watchdog's that simavr does by itself), for the parts that keep state of their own.
    void OnReset(std::function<void(ResetCause cause)> listener);
    // `action` runs between two instructions once the cycle counter has reached `cycle`
    // (one at a time: a later call replaces it).
    void AtCycle(uint64_t cycle, std::function<void()> action);

    // Runs until the cycle counter reaches `cycle`; false once the core has crashed.
    bool RunUntil(uint64_t cycle);
    // The clock ran on to `cycle` while the core stood still (crashed): the count catches up
    // without running an instruction.
    void ClockRanOnTo(uint64_t cycle);

    avr_t* Core() { return m_avr; }
    const ChipModel& Model() const { return *m_model; }
    uint32_t ClockHz() const { return m_clockHz; }
    uint64_t Cycle() const;
    uint32_t ProgramCounter() const;
    std::vector<uint8_t> Flash() const;
    uint8_t LowFuse() const { return m_model->lowFuse; }
    uint8_t HighFuse() const { return m_highFuse; }
    uint8_t LockBits() const { return 0xFF; }  // nothing locked

private:
    avr_t* m_avr = nullptr;
    const ChipModel* m_model = nullptr;
    uint32_t m_clockHz = 0;
    uint8_t m_highFuse = 0;
    uint32_t m_bootStart = 0;  // 0: no bootloader, the reset vector is at 0
    static void NoteCoreReset(avr_t* avr);
    void ResetDone(ResetCause cause, uint8_t earlierCauses);

    void (*m_coreReset)(avr_t*) = nullptr;
    bool m_coreResetUnderWay = false;
    std::vector<std::function<void(ResetCause)>> m_resetListeners;
    uint64_t m_actionAt = 0;
    std::function<void()> m_action;
};
