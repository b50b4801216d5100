// SPDX-License-Identifier: MIT
#include "power_cut.h"

#include <cstdio>

#include "event_log.h"
#include "self_programming.h"
#include "simulated_chip.h"

extern "C" {
#include <avr_eeprom.h>
#include <sim_io.h>
}

namespace {

// The EEPROM's registers in the data space, the same on all five chips.
constexpr avr_io_addr_t kControl = 0x3C;  // EECR
constexpr avr_io_addr_t kData = 0x3D;     // EEDR
constexpr avr_io_addr_t kAddressLow = 0x3E;
constexpr avr_io_addr_t kAddressHigh = 0x3F;
constexpr uint8_t kWriteEnable = 1 << 1;  // EEWE: the write starts

}  // namespace

PowerCut::PowerCut(SimulatedChip& chip, SelfProgramming& programming, EventLog& log,
                   PowerCutPlan plan)
    : m_chip(chip), m_log(log), m_plan(plan), m_random(plan.seed) {
    if (plan.operation == 0) {
        return;
    }
    avr_t* avr = chip.Core();
    avr_eeprom_desc_t eeprom{nullptr, 0, chip.Model().eepromBytes};
    avr_ioctl(avr, AVR_IOCTL_EEPROM_GET, &eeprom);
    if (eeprom.ee != nullptr) {
        m_eeprom.assign(eeprom.ee, eeprom.ee + chip.Model().eepromBytes);
    }
    programming.OnOperation(
        [this](unsigned page, bool erase, double seconds) { OnFlash(page, erase, seconds); });
    avr_irq_register_notify(avr_iomem_getirq(avr, kControl, nullptr, AVR_IOMEM_IRQ_ALL),
                            OnEepromControl, this);
}

bool PowerCut::IsTheOneCut() {
    return ++m_operations == m_plan.operation;
}

// Called before the flash module carries the command out: the page is still as before.
void PowerCut::OnFlash(unsigned page, bool erase, double seconds) {
    if (!IsTheOneCut()) {
        return;
    }
    const unsigned bytes = m_chip.Model().pageBytes;
    m_address = page * bytes;
    const uint8_t* flash = m_chip.Core()->flash + m_address;
    m_before.assign(flash, flash + bytes);
    m_inFlash = true;
    CutAfter(m_plan.fraction * seconds,
             std::string(erase ? "flash erase page " : "flash write page ") + std::to_string(page));
}

void PowerCut::OnEepromControl(avr_irq_t*, uint32_t value, void* self) {
    if ((value & kWriteEnable) != 0) {
        static_cast<PowerCut*>(self)->OnEepromWrite();
    }
}

// simavr writes the byte at once; the firmware waits for the write to end before it touches
// the flash again, so the cut comes before its next instruction, however far the write had got.
void PowerCut::OnEepromWrite() {
    const uint8_t* data = m_chip.Core()->data;
    const uint32_t address = data[kAddressLow] | uint32_t{data[kAddressHigh]} << 8;
    if (address >= m_eeprom.size()) {
        return;
    }
    const uint8_t before = m_eeprom[address];
    m_eeprom[address] = data[kData];
    if (!IsTheOneCut()) {
        return;
    }
    m_before = {before};
    m_address = address;
    m_inFlash = false;
    CutAfter(0, "EEPROM write at " + std::to_string(address));
}

void PowerCut::CutAfter(double seconds, const std::string& what) {
    m_what = what;
    const auto cycles = static_cast<uint64_t>(seconds * m_chip.ClockHz());
    m_chip.AtCycle(m_chip.Cycle() + cycles + 1, [this] { Restart(); });
}

uint8_t PowerCut::Torn(uint8_t before, uint8_t after) {
    std::uniform_real_distribution<double> progress(0.0, 1.0);
    uint8_t torn = after;
    for (unsigned bit = 0; bit < 8; ++bit) {
        const auto mask = static_cast<uint8_t>(1u << bit);
        if (((before ^ after) & mask) == 0) {
            continue;
        }
        ++m_changedBits;
        if (progress(m_random) >= m_plan.fraction) {
            torn = static_cast<uint8_t>((torn & ~mask) | (before & mask));
            ++m_bitsBefore;
        }
    }
    return torn;
}

void PowerCut::Restart() {
    avr_t* avr = m_chip.Core();
    if (m_inFlash) {
        for (size_t i = 0; i < m_before.size(); ++i) {
            avr->flash[m_address + i] = Torn(m_before[i], avr->flash[m_address + i]);
        }
    } else {
        uint8_t torn = Torn(m_before[0], m_eeprom[m_address]);
        m_eeprom[m_address] = torn;
        avr_eeprom_desc_t write{&torn, static_cast<uint16_t>(m_address), 1};
        avr_ioctl(avr, AVR_IOCTL_EEPROM_SET, &write);
    }
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.0f %%", 100 * m_plan.fraction);
    m_log.Event("power cut in " + m_what + " at " + percent + ": " + std::to_string(m_bitsBefore) +
                " of its " + std::to_string(m_changedBits) + " changed bits as before");
    m_chip.PowerCycle();
}
