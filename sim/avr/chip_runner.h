// SPDX-License-Identifier: MIT
#pragma once
// Runs the chip a slice of clock cycles at a time and, between slices, carries bytes between
// the pty and the UART. In real time the simulated clock is held level with the monotonic
// clock (the thread waits for the host while it is ahead); with --fast it runs as fast as
// the machine allows, the line timing still exact in the chip's own time.

#include <cstdint>
#include <string>

#include "line_rates.h"

class PseudoTerminal;
class SimulatedChip;
class UartBridge;
class EventLog;

class ChipRunner {
public:
    ChipRunner(SimulatedChip& chip, UartBridge& bridge, PseudoTerminal& pty, EventLog& log,
               bool realTime);

    // Until SIGTERM or SIGINT arrive on `stopFd`; false with a reason when the pty fails. A
    // signal on `resetFd` (see ResetSignal) resets the chip as its reset pin would.
    bool Run(int stopFd, int resetFd, std::string* error);

    // Whether the firmware crashed at some time, also when a reset has brought it back since.
    bool Crashed() const { return m_crashes != 0; }
    double SimulatedSeconds() const;
    // How far, at worst, the chip's clock fell behind the monotonic clock in real time.
    double WorstLagSeconds() const { return static_cast<double>(m_worstLagNanoseconds) / 1e9; }

private:
    bool ReadHost(std::string* error);
    void PressReset();
    // The cycle the chip's clock should read now; in real time that is ahead of it when the
    // machine has kept it waiting.
    uint64_t CycleOfNow() const;
    // How long to wait for the host before the next slice, in nanoseconds; -1 for ever.
    int64_t WaitBeforeNextSlice();

    SimulatedChip& m_chip;
    UartBridge& m_bridge;
    PseudoTerminal& m_pty;
    EventLog& m_log;
    bool m_realTime;
    bool m_crashed = false;  // until the next reset
    unsigned m_crashes = 0;
    uint64_t m_firstCycle = 0;
    int64_t m_startNanoseconds = 0;  // when the chip's clock read m_firstCycle
    int64_t m_worstLagNanoseconds = 0;
    uint32_t m_hostRate = 0;  // as the host set its side of the pty last
    RateSet m_sentAt;         // what the bytes read until the next drain may have been sent at
};
