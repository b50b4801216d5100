// SPDX-License-Identifier: MIT
#pragma once
// The simulated chip (zentrik-avr) running this build's bootloader for one chip, on a
// pseudo-terminal of its own, for one test.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chip_cases.h"
#include "support/bytes.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

struct TargetSetup {
    std::string app;  // a HEX file for the application section; none: only the bootloader
    Bytes eeprom;     // from address 0; empty: erased
    bool fast = false;
    std::vector<std::string> options;  // more of zentrik-avr's own

    TargetSetup& WithApp(std::string path) {
        app = std::move(path);
        return *this;
    }
    TargetSetup& WithEeprom(Bytes bytes) {
        eeprom = std::move(bytes);
        return *this;
    }
    TargetSetup& With(std::vector<std::string> more) {
        options.insert(options.end(), more.begin(), more.end());
        return *this;
    }
    TargetSetup& Unpaced() {
        fast = true;
        return *this;
    }
};

class SimulatedTarget {
public:
    explicit SimulatedTarget(const ChipCase& chip, const TargetSetup& setup = TargetSetup());
    // Shows the chip's log when the test has failed: what the firmware did explains most.
    ~SimulatedTarget();
    SimulatedTarget(const SimulatedTarget&) = delete;
    SimulatedTarget& operator=(const SimulatedTarget&) = delete;

    const std::string& Device() const { return m_process->Device(); }
    // SIGTERM; its exit code: 0 clean, 4 the firmware crashed.
    int Stop() { return m_process->Stop(); }
    std::vector<std::string> LogLines() const { return m_process->LogLines(); }
    // The whole flash, after Stop.
    Bytes Flash() const { return m_process->Flash(); }
    const std::string& Stderr() const { return m_process->Stderr(); }
    // The reset pin, pressed and let go (SIGUSR1): the chip logs "reset external".
    void PressReset() const;
    // After Stop: how long the chip ran in its own time.
    double SimulatedSeconds() const;
    // True once the log holds `line` `times` times; false after `limit`.
    bool WaitForLogLine(const std::string& line, std::chrono::milliseconds limit,
                        size_t times = 1) const;
    // True once a line of the log holds `text`; false after `limit`.
    bool WaitForLogText(const std::string& text, std::chrono::milliseconds limit) const;

private:
    bool WaitForLog(const std::function<bool(const std::vector<std::string>&)>& seen,
                    std::chrono::milliseconds limit) const;

    std::string m_mcu;
    ScratchDir m_dir;
    std::unique_ptr<VirtualTarget> m_process;
};

// The lines of the log that are exactly `line`.
size_t CountLines(const std::vector<std::string>& lines, const std::string& line);
// The example application's greeting as the simulated chip logs it.
std::string GreetingLine(const ChipCase& chip, uint32_t baud, unsigned address);
// The same for DeafApplication, and for WatchdogApplication finding `resetCauses` in MCUCSR.
std::string DeafGreetingLine(const ChipCase& chip);
std::string WatchdogGreetingLine(const ChipCase& chip, uint8_t resetCauses);
// EEPROM contents that give the wake-up library `address`.
Bytes EepromWithAddress(const ChipCase& chip, uint8_t address);
