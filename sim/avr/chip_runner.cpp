// SPDX-License-Identifier: MIT
#include "chip_runner.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "event_log.h"
#include "pseudo_terminal.h"
#include "reset_signal.h"
#include "simulated_chip.h"
#include "uart_bridge.h"

namespace {

using Clock = std::chrono::steady_clock;

// 0.5 ms of the chip's time: a host byte waits at most that long to be seen, far below a
// byte time at 9600 baud, and a slice costs far more than the poll between slices.
constexpr uint32_t kSlicesPerSecond = 2000;
constexpr size_t kReadChunk = 4096;

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

}  // namespace

ChipRunner::ChipRunner(SimulatedChip& chip, UartBridge& bridge, PseudoTerminal& pty, EventLog& log,
                       bool realTime)
    : m_chip(chip), m_bridge(bridge), m_pty(pty), m_log(log), m_realTime(realTime) {
    m_chip.OnReset([this](ResetCause cause) {
        if (cause == ResetCause::Watchdog) {
            m_log.Event("reset watchdog");
        } else if (cause == ResetCause::PowerOn) {
            m_log.Event("reset power-on");
        }
    });
}

double ChipRunner::SimulatedSeconds() const {
    return static_cast<double>(m_chip.Cycle() - m_firstCycle) / m_chip.ClockHz();
}

bool ChipRunner::Run(int stopFd, int resetFd, std::string* error) {
    m_firstCycle = m_chip.Cycle();
    m_startNanoseconds = Now();
    m_bridge.SetClock(m_startNanoseconds, m_firstCycle);
    // The host's writes are never held here: the rates seen since the line was last drained
    // cover a byte that was on its way while the host switched.
    m_pty.ReleaseHostOutput();
    m_hostRate = m_pty.LineRate();
    m_sentAt = RateSet(m_hostRate);
    const uint64_t slice = m_chip.ClockHz() / kSlicesPerSecond;
    for (;;) {
        if (m_crashed) {
            // The core stands still, its clock does not: what it sent is still on its way.
            m_chip.ClockRanOnTo(m_realTime ? CycleOfNow() : m_chip.Cycle() + slice);
        } else if (!m_chip.RunUntil(m_chip.Cycle() + slice)) {
            m_crashed = true;
            ++m_crashes;
            char where[64];
            std::snprintf(where, sizeof where, "crash at pc 0x%04X", m_chip.ProgramCounter());
            m_log.Event(where);
            std::fprintf(stderr, "zentrik-avr: the firmware stopped: %s\n", where);
        }
        if (!m_bridge.DeliverDue(error)) {
            return false;
        }
        const int64_t wait = WaitBeforeNextSlice();
        timespec timeout{wait / 1'000'000'000, wait % 1'000'000'000};
        pollfd fds[] = {{m_pty.Master(), POLLIN, 0},
                        {stopFd, POLLIN, 0},
                        {m_pty.HostWatch(), POLLIN, 0},
                        {resetFd, POLLIN, 0}};
        if (ppoll(fds, 4, wait < 0 ? nullptr : &timeout, nullptr) < 0 && errno != EINTR) {
            *error = std::string("poll: ") + std::strerror(errno);
            return false;
        }
        if (fds[1].revents != 0) {
            m_bridge.Finish();
            return true;
        }
        // Before the host's bytes: those read now came after the press.
        if (fds[3].revents != 0 && TakeResetSignals(resetFd)) {
            PressReset();
        }
        // Hosts first: a host's open comes before anything it does on the line.
        if (fds[2].revents != 0) {
            m_pty.OnHostsChanged();
            m_pty.ReleaseHostOutput();
        }
        if ((fds[0].revents & POLLIN) != 0) {
            if (!ReadHost(error)) {
                return false;
            }
        } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // Cannot happen while the pty holds a slave descriptor; waiting on would spin.
            *error = "the pseudo-terminal hung up";
            return false;
        }
    }
}

// A crashed core runs again from its reset vector, as a real one would. Its crystal never
// stopped: the clock is level with the time of the press, or the chip would run flat out to
// catch up and its bootloader's window after the reset would be over before a host's byte.
// The reset that follows cancels whatever was timed on the old count.
void ChipRunner::PressReset() {
    m_log.Event("reset external");
    if (m_crashed) {
        m_chip.ClockRanOnTo(CycleOfNow());
    }
    m_chip.ExternalReset();
    m_crashed = false;
}

int64_t ChipRunner::WaitBeforeNextSlice() {
    if (m_crashed) {
        // Only the line moves: a slice's time while it carries something, for ever otherwise.
        return m_bridge.Sending() ? 1'000'000'000 / kSlicesPerSecond : -1;
    }
    if (!m_realTime) {
        return 0;
    }
    // Behind the clock (a busy machine, a stopped process), it runs flat out until it has
    // caught up: the host's bytes carry the time they came at, so no pause of the host's
    // shrinks in the chip's time.
    const int64_t chipTime = static_cast<int64_t>(SimulatedSeconds() * 1e9);
    const int64_t ahead = m_startNanoseconds + chipTime - Now();
    m_worstLagNanoseconds = std::max(m_worstLagNanoseconds, -ahead);
    return ahead > 0 ? ahead : 0;
}

uint64_t ChipRunner::CycleOfNow() const {
    if (!m_realTime) {
        return m_chip.Cycle();
    }
    const double seconds = static_cast<double>(Now() - m_startNanoseconds) / 1e9;
    return m_firstCycle + static_cast<uint64_t>(seconds * m_chip.ClockHz());
}

bool ChipRunner::ReadHost(std::string* error) {
    uint8_t buffer[kReadChunk];
    for (;;) {
        const PseudoTerminal::Input input = m_pty.Read(buffer, sizeof buffer);
        switch (input.kind) {
            case PseudoTerminal::Input::Kind::Data:
                if (!m_crashed) {
                    m_bridge.FromHost(input.data, input.count, m_sentAt, CycleOfNow());
                }
                break;
            case PseudoTerminal::Input::Kind::RateChange:
                // What the host wrote before the change may still be on its way: until the
                // line is drained a byte may have been sent at any rate seen since.
                m_pty.KeepReportingRateChanges();
                m_hostRate = m_pty.LineRate();
                m_sentAt.Add(m_hostRate);
                break;
            case PseudoTerminal::Input::Kind::Nothing:
                m_sentAt = RateSet(m_hostRate);
                return true;
            case PseudoTerminal::Input::Kind::HungUp:
                *error = "the pseudo-terminal hung up";
                return false;
            case PseudoTerminal::Input::Kind::Failed:
                *error = std::string("reading the pty: ") + std::strerror(errno);
                return false;
        }
    }
}
