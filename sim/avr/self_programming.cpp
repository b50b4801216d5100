// SPDX-License-Identifier: MIT
#include "self_programming.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "event_log.h"
#include "simulated_chip.h"

extern "C" {
#include <avr_flash.h>
#include <sim_io.h>
}

namespace {

// SPMCR, the same on all five chips, and its bits.
constexpr avr_io_addr_t kControl = 0x57;
constexpr uint8_t kSpmEnable = 1 << 0;
constexpr uint8_t kPageErase = 1 << 1;
constexpr uint8_t kPageWrite = 1 << 2;
constexpr uint8_t kLockBitSet = 1 << 3;

constexpr uint8_t kZLow = 30;  // r30:r31 is Z

// After SPMEN and BLBSET, LPM from Z = 0, 1, 2, 3 reads these instead of the flash.
enum FuseByte { LowFuse, LockBits, ExtendedFuse, HighFuse };
// The LPM has to follow within three cycles; one more and the flash reads as itself again.
constexpr avr_cycle_count_t kFuseReadWindow = 4;

}  // namespace

SelfProgramming::SelfProgramming(SimulatedChip& chip, EventLog& log) : m_chip(chip), m_log(log) {
    avr_t* avr = chip.Core();
    m_module.io.kind = "zentrik-self-programming";
    m_module.io.ioctl = OnIoctl;
    m_module.owner = this;
    // Registered last, asked first: it sees each SPM before the flash module carries it out.
    avr_register_io(avr, &m_module.io);
    avr_register_io_read(avr, kControl, OnControlRead, this);
    avr_irq_register_notify(avr_iomem_getirq(avr, kControl, nullptr, AVR_IOMEM_IRQ_ALL),
                            OnControlWrite, this);
    chip.OnReset([this](ResetCause) { ChipReset(); });
}

// simavr's reset has cancelled the timers: a command under way ends with it, and fuse bytes
// still shown in place of the flash go back at once.
void SelfProgramming::ChipReset() {
    m_busyUntil = 0;
    if (m_fusesShown) {
        HideFusesNow();
    }
}

int SelfProgramming::OnIoctl(avr_io_t* io, uint32_t control, void*) {
    if (control == AVR_IOCTL_FLASH_SPM) {
        reinterpret_cast<Module*>(io)->owner->OnInstruction();
    }
    return -1;  // the flash module still does the work
}

void SelfProgramming::OnInstruction() {
    avr_t* avr = m_chip.Core();
    const uint8_t control = avr->data[kControl];
    if ((control & kSpmEnable) == 0 || (control & (kPageErase | kPageWrite)) == 0) {
        return;
    }
    const uint16_t z = static_cast<uint16_t>(avr->data[kZLow] | avr->data[kZLow + 1] << 8);
    const unsigned page = z / m_chip.Model().pageBytes;
    const bool erase = (control & kPageErase) != 0;
    (erase ? m_pagesErased : m_pagesWritten) += 1;
    m_log.Event(std::string(erase ? "flash erase page " : "flash write page ") +
                std::to_string(page));
    const double seconds = erase ? kPageEraseSeconds : kPageWriteSeconds;
    m_busyUntil = avr->cycle + static_cast<avr_cycle_count_t>(seconds * m_chip.ClockHz());
    if (m_onOperation) {
        m_onOperation(page, erase, seconds);
    }
}

uint8_t SelfProgramming::OnControlRead(avr_t* avr, avr_io_addr_t address, void* self) {
    auto* programming = static_cast<SelfProgramming*>(self);
    // What is read is also stored: once the time is up, clear what only the busy time set
    // (simavr has cleared SPMEN when it carried the command out).
    uint8_t value = avr->data[address];
    if (avr->cycle < programming->m_busyUntil) {
        value |= kSpmEnable;
    } else if (programming->m_busyUntil != 0) {
        value &= static_cast<uint8_t>(~kSpmEnable);
        programming->m_busyUntil = 0;
    }
    return value;
}

void SelfProgramming::OnControlWrite(avr_irq_t*, uint32_t value, void* self) {
    if (value == (kLockBitSet | kSpmEnable)) {
        static_cast<SelfProgramming*>(self)->ShowFuses();
    }
}

void SelfProgramming::ShowFuses() {
    avr_t* avr = m_chip.Core();
    if (!m_fusesShown) {
        std::memcpy(m_hiddenBytes, avr->flash, sizeof m_hiddenBytes);
        m_fusesShown = true;
    }
    avr->flash[LowFuse] = m_chip.LowFuse();
    avr->flash[LockBits] = m_chip.LockBits();
    avr->flash[ExtendedFuse] = 0xFF;
    avr->flash[HighFuse] = m_chip.HighFuse();
    avr_cycle_timer_cancel(avr, HideFuses, this);
    avr_cycle_timer_register(avr, kFuseReadWindow, HideFuses, this);
}

avr_cycle_count_t SelfProgramming::HideFuses(avr_t*, avr_cycle_count_t, void* self) {
    static_cast<SelfProgramming*>(self)->HideFusesNow();
    return 0;
}

void SelfProgramming::HideFusesNow() {
    std::memcpy(m_chip.Core()->flash, m_hiddenBytes, sizeof m_hiddenBytes);
    m_fusesShown = false;
}
