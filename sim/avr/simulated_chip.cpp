// SPDX-License-Identifier: MIT
#include "simulated_chip.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "image/flash_image.h"
#include "image/flash_page.h"

extern "C" {
#include <avr_eeprom.h>
#include <sim_avr.h>
}

namespace {

constexpr uint8_t kBootResetAndSizeBits = 0x07;  // BOOTSZ1, BOOTSZ0, BOOTRST
constexpr avr_io_addr_t kResetCause = 0x54;      // MCUCSR, the same on all five chips
constexpr uint8_t kPowerOnReset = 1 << 0;        // PORF
constexpr uint8_t kExternalReset = 1 << 1;       // EXTRF

// simavr's own messages that matter (errors) go to stderr under our name; the chatter of
// its lower levels does not.
void ForwardLog(avr_t*, const int level, const char* format, va_list arguments) {
    if (level > LOG_ERROR) {
        return;
    }
    std::fprintf(stderr, "zentrik-avr: simavr: ");
    std::vfprintf(stderr, format, arguments);
}

// The firmware's time is the owner's to pace: a sleeping core must not block the thread.
void DoNotSleep(avr_t*, avr_cycle_count_t) {}

// simavr prints a line on stdout for ports a core lacks; our stdout's first line is the pty.
avr_t* MakeCoreQuietly(const ChipModel& model) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) {
        dup2(null, STDOUT_FILENO);
    }
    avr_t* avr = avr_make_mcu_by_name(model.core);
    if (avr != nullptr) {
        avr->ramend = model.ramEnd;
        avr_init(avr);
        // A load or store past the RAM crashes the core, as it should, but simavr still makes
        // the access in its data array, which ends with the RAM: the array is given every
        // 16-bit address, so that firmware running off its rails cannot reach our heap.
        constexpr size_t kDataSpace = 0x10000;
        if (auto* whole = static_cast<uint8_t*>(std::realloc(avr->data, kDataSpace))) {
            std::memset(whole + avr->ramend + 1, 0, kDataSpace - avr->ramend - 1);
            avr->data = whole;
        }
    }
    std::fflush(stdout);
    if (saved >= 0 && null >= 0) {
        dup2(saved, STDOUT_FILENO);
    }
    if (saved >= 0) {
        close(saved);
    }
    if (null >= 0) {
        close(null);
    }
    return avr;
}

// The lowest and one past the highest address that the image sets (bytes other than 0xFF:
// erased flash reads 0xFF, so loading those changes nothing).
struct Extent {
    uint32_t begin = 0;
    uint32_t end = 0;
    bool Empty() const { return begin >= end; }
};

Extent ExtentOf(const FlashImage& image) {
    Extent extent{FlashImage::kAddressSpace, 0};
    for (uint32_t address = 0; address < FlashImage::kAddressSpace; ++address) {
        if (image.Bytes()[address] != kErasedByte) {
            extent.begin = std::min(extent.begin, address);
            extent.end = address + 1;
        }
    }
    return extent;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

SimulatedChip::~SimulatedChip() {
    if (m_avr != nullptr) {
        avr_terminate(m_avr);
        std::free(m_avr);
    }
}

bool SimulatedChip::Create(const ChipModel& model, uint32_t clockHz, std::string* error) {
    avr_global_logger_set(ForwardLog);
    m_avr = MakeCoreQuietly(model);
    if (m_avr == nullptr) {
        *error = std::string("simavr has no core named ") + model.core;
        return false;
    }
    m_model = &model;
    m_clockHz = clockHz;
    m_highFuse = model.highFuse;
    m_avr->frequency = clockHz;
    m_avr->codeend = m_avr->flashend;
    m_avr->sleep = DoNotSleep;
    m_avr->fuse[AVR_FUSE_LOW] = model.lowFuse;
    m_avr->fuse[AVR_FUSE_HIGH] = m_highFuse;
    m_avr->lockbits = LockBits();
    // simavr resets the core by itself when its watchdog runs out; the hook says so, through
    // the pointer simavr keeps for its owner.
    m_avr->custom.data = this;
    m_coreReset = m_avr->reset;
    m_avr->reset = NoteCoreReset;
    return true;
}

void SimulatedChip::NoteCoreReset(avr_t* avr) {
    auto* chip = static_cast<SimulatedChip*>(avr->custom.data);
    if (chip->m_coreReset != nullptr) {
        chip->m_coreReset(avr);
    }
    chip->m_coreResetUnderWay = true;
}

bool SimulatedChip::LoadBootloader(const FlashImage& image, std::string* error) {
    const Extent extent = ExtentOf(image);
    const int setting = extent.Empty() ? -1 : BootSizeSetting(*m_model, extent.begin);
    if (setting < 0) {
        *error = "it does not start where a boot section of the " + std::string(m_model->name) +
                 " starts";
        return false;
    }
    if (extent.end > m_model->flashBytes) {
        *error = "it runs past the end of the flash at " + Hex(m_model->flashBytes);
        return false;
    }
    std::memcpy(m_avr->flash + extent.begin, image.Bytes() + extent.begin,
                extent.end - extent.begin);
    m_bootStart = extent.begin;
    m_highFuse = static_cast<uint8_t>((m_model->highFuse & ~kBootResetAndSizeBits) | setting << 1);
    m_avr->fuse[AVR_FUSE_HIGH] = m_highFuse;
    m_avr->reset_pc = m_bootStart;
    return true;
}

bool SimulatedChip::LoadApplication(const FlashImage& image, std::string* error) {
    const Extent extent = ExtentOf(image);
    if (extent.Empty()) {
        return true;
    }
    const uint32_t limit = m_bootStart != 0 ? m_bootStart : m_model->flashBytes;
    if (extent.end > limit) {
        *error = "it runs past " + Hex(limit) +
                 (m_bootStart != 0 ? ", where the bootloader starts" : ", the end of the flash");
        return false;
    }
    std::memcpy(m_avr->flash + extent.begin, image.Bytes() + extent.begin,
                extent.end - extent.begin);
    return true;
}

bool SimulatedChip::LoadEeprom(const std::vector<uint8_t>& bytes, std::string* error) {
    if (bytes.size() > m_model->eepromBytes) {
        *error = std::to_string(bytes.size()) + " bytes, the EEPROM holds " +
                 std::to_string(m_model->eepromBytes);
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    // simavr's EEPROM answers these requests with -1 even when it carried them out: look.
    std::vector<uint8_t> copy = bytes;
    avr_eeprom_desc_t load{copy.data(), 0, static_cast<uint32_t>(copy.size())};
    avr_ioctl(m_avr, AVR_IOCTL_EEPROM_SET, &load);
    avr_eeprom_desc_t loaded{nullptr, 0, static_cast<uint32_t>(copy.size())};
    avr_ioctl(m_avr, AVR_IOCTL_EEPROM_GET, &loaded);
    if (loaded.ee == nullptr || std::memcmp(loaded.ee, bytes.data(), bytes.size()) != 0) {
        *error = "the simulated core took no EEPROM contents";
        return false;
    }
    return true;
}

void SimulatedChip::Reset() {
    avr_reset(m_avr);
    m_coreResetUnderWay = false;
    m_avr->pc = m_avr->reset_pc;
    // The chip has just been powered on; simavr's cores leave the reset cause empty.
    m_avr->data[kResetCause] |= kPowerOnReset;
}

void SimulatedChip::ExternalReset() {
    const uint8_t causes = m_avr->data[kResetCause];
    avr_reset(m_avr);
    m_coreResetUnderWay = false;
    m_avr->pc = m_avr->reset_pc;
    m_avr->data[kResetCause] |= kExternalReset;
    ResetDone(ResetCause::External, causes);
}

void SimulatedChip::PowerCycle() {
    avr_reset(m_avr);
    m_coreResetUnderWay = false;
    m_avr->pc = m_avr->reset_pc;
    m_avr->data[kResetCause] = kPowerOnReset;
    ResetDone(ResetCause::PowerOn, 0);
}

void SimulatedChip::OnReset(std::function<void(ResetCause)> listener) {
    m_resetListeners.push_back(std::move(listener));
}

void SimulatedChip::AtCycle(uint64_t cycle, std::function<void()> action) {
    m_actionAt = cycle;
    m_action = std::move(action);
}

// The causes of earlier resets stay until the firmware clears them; simavr's reset has cleared
// them, and cancelled every cycle timer: the parts that set them start again.
void SimulatedChip::ResetDone(ResetCause cause, uint8_t earlierCauses) {
    m_avr->data[kResetCause] |= earlierCauses;
    for (const std::function<void(ResetCause)>& listener : m_resetListeners) {
        listener(cause);
    }
}

bool SimulatedChip::RunUntil(uint64_t cycle) {
    while (m_avr->cycle < cycle) {
        const uint8_t causes = m_avr->data[kResetCause];
        const int state = avr_run(m_avr);
        if (m_coreResetUnderWay) {
            m_coreResetUnderWay = false;
            ResetDone(ResetCause::Watchdog, causes);
        }
        if (m_action && m_avr->cycle >= m_actionAt) {
            const std::function<void()> action = std::move(m_action);
            m_action = nullptr;
            action();
        }
        if (state == cpu_Crashed || state == cpu_Done) {
            return false;
        }
    }
    return true;
}

void SimulatedChip::ClockRanOnTo(uint64_t cycle) {
    m_avr->cycle = std::max<uint64_t>(m_avr->cycle, cycle);
}

uint64_t SimulatedChip::Cycle() const {
    return m_avr->cycle;
}

uint32_t SimulatedChip::ProgramCounter() const {
    return m_avr->pc;
}

std::vector<uint8_t> SimulatedChip::Flash() const {
    return {m_avr->flash, m_avr->flash + m_model->flashBytes};
}
