// SPDX-License-Identifier: MIT
#include "uart_bridge.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "direction_line.h"
#include "event_log.h"
#include "link/chip_table.h"
#include "pseudo_terminal.h"
#include "simulated_chip.h"

extern "C" {
#include <avr_uart.h>
#include <sim_interrupts.h>
#include <sim_io.h>
#include <sim_regbit.h>
}

namespace {

// UART0's registers, at the same data addresses on every chip of the table so far.
constexpr avr_io_addr_t kUbrrLow = 0x29;
constexpr avr_io_addr_t kControlB = 0x2A;
constexpr avr_io_addr_t kControlA = 0x2B;
constexpr avr_io_addr_t kUbrrHighOrControlC = 0x40;

constexpr bool EveryChipHasTheseRegisters() {
    for (const ChipFacts& chip : kChipTable) {
        const UartAddresses& uart = chip.uart;
        if (uart.baudLow != kUbrrLow || uart.controlB != kControlB || uart.controlA != kControlA ||
            uart.controlC != kUbrrHighOrControlC || uart.baudHigh != kUbrrHighOrControlC) {
            return false;
        }
    }
    return true;
}
static_assert(EveryChipHasTheseRegisters(),
              "a chip of the table has its UART elsewhere: take the addresses from its row");

constexpr unsigned kHostBitsPerFrame = 10;  // the pty's side is always 8N1
// The chip holds two bytes in UDR and one more in its shift register; a start bit after that
// overruns. simavr's own buffer would hold 63.
constexpr unsigned kReceiveBufferDepth = 3;
// What a host that stopped reading may leave unread before the bridge drops bytes.
constexpr size_t kUnwrittenLimit = 64 * 1024;

avr_uart_t* FindUart(avr_t* avr) {
    for (avr_io_t* io = avr->io_port; io != nullptr; io = io->next) {
        if (std::strcmp(io->kind, "uart") == 0) {
            return reinterpret_cast<avr_uart_t*>(io);
        }
    }
    return nullptr;
}

}  // namespace

UartBridge::UartBridge(SimulatedChip& chip, EventLog& log, PseudoTerminal& pty)
    : m_chip(chip),
      m_log(log),
      m_pty(pty),
      m_hooks{{this, kUbrrLow}, {this, kControlB}, {this, kUbrrHighOrControlC}} {
    avr_t* avr = chip.Core();
    m_uart = FindUart(avr);
    TakeOverUart();
    m_input = avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            OnTransmit, this);
    for (RegisterHook& hook : m_hooks) {
        avr_irq_register_notify(avr_iomem_getirq(avr, hook.address, nullptr, AVR_IOMEM_IRQ_ALL),
                                OnRegisterWrite, &hook);
    }
    m_uart->cycles_per_byte = m_registers.Format().CyclesPerFrame();
    chip.OnReset([this](ResetCause) { ChipReset(); });
}

// The bridge is the only reader: no pause in the core when it polls, no echo on stdout.
void UartBridge::TakeOverUart() {
    uint32_t flags = 0;
    avr_ioctl(m_chip.Core(), AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
}

// What was still being sent never reaches the host; what is on its way in finds the receiver
// off; the registers read their reset values. simavr's reset has cancelled the timer that fed
// the receiver.
void UartBridge::ChipReset() {
    const avr_cycle_count_t now = m_chip.Cycle();
    // The adapter's echoes of the host's bytes are no business of the chip's.
    std::erase_if(m_outbound, [this, now](const Outbound& byte) {
        if (byte.echo || byte.arrival <= now) {
            return false;
        }
        Lose(m_lostToHost, "the chip was reset while sending them");
        return true;
    });
    EndLosses(m_lostToHost);
    m_lineFreeToHost = now;
    TakeOverUart();
    m_registers = UartRegisters();
    m_uart->cycles_per_byte = m_registers.Format().CyclesPerFrame();
    m_text.clear();
    ShowSetting();
    m_receiving = false;
    StartReceiving();
}

void UartBridge::FromHost(const uint8_t* bytes, size_t count, const RateSet& sentAt,
                          avr_cycle_count_t notBefore) {
    for (size_t i = 0; i < count; ++i) {
        m_inbound.push_back({bytes[i], sentAt, notBefore});
    }
    StartReceiving();
}

void UartBridge::StartReceiving() {
    if (m_receiving || m_inbound.empty()) {
        return;
    }
    avr_t* avr = m_chip.Core();
    const avr_cycle_count_t start = std::max(avr->cycle + 1, NextStart());
    avr_cycle_timer_register(avr, start - avr->cycle, ReceiveNext, this);
    m_receiving = true;
}

avr_cycle_count_t UartBridge::NextStart() const {
    return std::max(m_lineFreeFromHost, m_inbound.front().notBefore);
}

avr_cycle_count_t UartBridge::ReceiveNext(avr_t*, avr_cycle_count_t when, void* self) {
    auto* bridge = static_cast<UartBridge*>(self);
    const Inbound byte = bridge->m_inbound.front();
    bridge->m_inbound.pop_front();
    bridge->Receive(byte, when);
    if (bridge->m_inbound.empty()) {
        bridge->m_receiving = false;
        bridge->EndLosses(bridge->m_lostFromHost);
        return 0;
    }
    return bridge->NextStart();
}

// `when` is the start bit; simavr shows the byte to the firmware one frame time later.
void UartBridge::Receive(const Inbound& byte, avr_cycle_count_t when) {
    const uint32_t clock = m_chip.ClockHz();
    // The line is busy for as long as the slowest rate the byte may have had takes.
    const UartFormat& format = m_registers.Format();
    const std::vector<uint32_t> rates = byte.sentAt.Rates();
    m_lineFreeFromHost =
        when + (rates.empty()
                    ? format.CyclesPerFrame()
                    : (kHostBitsPerFrame * uint64_t{clock} + rates.front() - 1) / rates.front());
    if (!OnTheBus(byte, when, m_lineFreeFromHost)) {
        return;
    }
    if (!m_registers.Receiving()) {
        Lose(m_lostFromHost, "the receiver is off");
        return;
    }
    if (!format.TalksTo(byte.sentAt, clock)) {
        std::string sentAt;
        for (const uint32_t baud : rates) {
            sentAt += (sentAt.empty() ? "" : " or ") + std::to_string(baud);
        }
        Lose(m_lostFromHost,
             "sent at " + sentAt + " baud, the UART listens at " + format.Describe(clock));
        return;
    }
    uint8_t value = byte.value;
    const LineNoise::Strike strike =
        NoisyAt(format) ? m_fromHostNoise.OnByte(&value) : LineNoise::Strike::None;
    if (strike != LineNoise::Strike::None) {
        m_log.Event(strike == LineNoise::Strike::Drop ? "line host drop" : "line host damage");
        if (strike == LineNoise::Strike::Drop) {
            return;
        }
    }
    if (UnreadBytes() >= kReceiveBufferDepth) {
        Lose(m_lostFromHost, "the firmware did not read them in time (overrun)");
        return;
    }
    EndLosses(m_lostFromHost);
    avr_raise_irq(m_input, value);
}

bool UartBridge::OnTheBus(const Inbound& byte, avr_cycle_count_t start, avr_cycle_count_t end) {
    if (m_direction != nullptr) {
        m_direction->TakeChanges();
        m_direction->HostByte(Nanoseconds(start), Nanoseconds(end));
        if (!m_direction->DrivenThroughout(Nanoseconds(start), Nanoseconds(end))) {
            Lose(m_lostFromHost, "the host's transmitter was off");
            return false;
        }
    }
    if (m_echo.On()) {
        EchoToHost(m_echo.Of(byte.value), end);
    }
    return true;
}

// In time order among the chip's bytes, which were queued when they started.
void UartBridge::EchoToHost(uint8_t value, avr_cycle_count_t arrival) {
    auto at = m_outbound.end();
    while (at != m_outbound.begin() && std::prev(at)->arrival > arrival) {
        --at;
    }
    m_outbound.insert(at, {value, arrival, m_registers.Format(), true});
}

// The adapter's receiver either listens all the time (then it hears its own bytes) or only
// while the transmitter is off (DE and RE tied together, as on most boards that switch by RTS).
bool UartBridge::HeardByHost(Outbound* byte) {
    if (m_direction == nullptr || byte->echo) {
        return true;
    }
    m_direction->TakeChanges();
    const avr_cycle_count_t start = byte->arrival - byte->format.CyclesPerFrame();
    if (!m_direction->DrivenDuring(Nanoseconds(start), Nanoseconds(byte->arrival))) {
        return true;
    }
    m_log.Event("line chip collision");
    byte->value = static_cast<uint8_t>(byte->value ^ 0xFF);
    return m_echo.On();
}

void UartBridge::SetClock(int64_t startNs, avr_cycle_count_t firstCycle) {
    m_startNs = startNs;
    m_firstCycle = firstCycle;
}

int64_t UartBridge::Nanoseconds(avr_cycle_count_t cycle) const {
    const auto cycles = static_cast<int64_t>(cycle) - static_cast<int64_t>(m_firstCycle);
    return m_startNs + cycles * 1'000'000'000 / m_chip.ClockHz();
}

unsigned UartBridge::UnreadBytes() const {
    const unsigned size = uart_fifo_fifo_size;
    return (m_uart->input.write + size - m_uart->input.read) & (size - 1);
}

void UartBridge::OnTransmit(avr_irq_t*, uint32_t value, void* self) {
    static_cast<UartBridge*>(self)->Transmit(static_cast<uint8_t>(value));
}

// Called when the firmware writes UDR: the byte starts once the one before it has gone out.
void UartBridge::Transmit(uint8_t value) {
    const UartFormat& format = m_registers.Format();
    const avr_cycle_count_t start = std::max(m_chip.Core()->cycle, m_lineFreeToHost);
    m_lineFreeToHost = start + format.CyclesPerFrame();
    m_outbound.push_back({value, m_lineFreeToHost, format});
    RecordText(value);
}

// simavr clears UDRE when the transmitter goes off and leaves it clear when it comes on again;
// a chip shows an empty data register as UDRE set whatever TXEN.
void UartBridge::TransmitterSwitched() {
    avr_t* avr = m_chip.Core();
    if (m_registers.Transmitting() && avr_regbit_get(avr, m_uart->udrc.raised) == 0) {
        avr_raise_interrupt(avr, &m_uart->udrc);
    }
}

bool UartBridge::DeliverDue(std::string* error) {
    const avr_cycle_count_t now = m_chip.Cycle();
    if (!m_outbound.empty() && m_outbound.front().arrival <= now) {
        const uint32_t hostBaud = m_pty.LineRate();
        while (!m_outbound.empty() && m_outbound.front().arrival <= now) {
            Outbound byte = m_outbound.front();
            m_outbound.pop_front();
            if (byte.echo) {
                Hold(byte.value, byte.arrival);
            } else if (!HeardByHost(&byte)) {
                Lose(m_lostToHost, "the host's transmitter was on");
            } else if (!byte.format.TalksTo(hostBaud, m_chip.ClockHz())) {
                Lose(m_lostToHost, "sent at " + byte.format.Describe(m_chip.ClockHz()) +
                                       ", the host listens at " + std::to_string(hostBaud) +
                                       " baud");
            } else if (m_unwritten.size() + m_held.size() >= kUnwrittenLimit) {
                Lose(m_lostToHost, "the host has stopped reading");
            } else {
                EndLosses(m_lostToHost);
                ToAdapter(byte);
            }
        }
        if (m_outbound.empty()) {
            EndLosses(m_lostToHost);
        }
    }
    if (!m_held.empty() && now - m_heldSince >= m_latencyCycles) {
        ReleaseHeld();
    }
    while (!m_unwritten.empty()) {
        const ssize_t written = write(m_pty.Master(), m_unwritten.data(), m_unwritten.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                return true;
            }
            *error = std::string("writing to the pty: ") + std::strerror(errno);
            return false;
        }
        m_unwritten.erase(m_unwritten.begin(), m_unwritten.begin() + written);
    }
    return true;
}

void UartBridge::ToAdapter(const Outbound& byte) {
    uint8_t value = byte.value;
    const avr_cycle_count_t arrival = byte.arrival;
    // The rate it went out at, not the one in force now: a 'J' resets the UART behind its ACK.
    const LineNoise::Strike strike =
        NoisyAt(byte.format) ? m_toHostNoise.OnByte(&value) : LineNoise::Strike::None;
    if (strike != LineNoise::Strike::None) {
        m_log.Event(strike == LineNoise::Strike::Drop ? "line chip drop" : "line chip damage");
        if (strike == LineNoise::Strike::Drop) {
            return;
        }
    }
    Hold(value, arrival);
}

void UartBridge::Hold(uint8_t value, avr_cycle_count_t arrival) {
    if (m_latencyCycles == 0) {
        m_unwritten.push_back(value);
        return;
    }
    if (m_held.empty()) {
        m_heldSince = arrival;
    }
    m_held.push_back(value);
    if (m_held.size() >= kAdapterBuffer) {
        ReleaseHeld();
    }
}

// The adapter's packet goes to the host; the timer starts again with the next byte.
void UartBridge::ReleaseHeld() {
    m_unwritten.insert(m_unwritten.end(), m_held.begin(), m_held.end());
    m_held.clear();
}

void UartBridge::SetAdapter(unsigned latencyMs) {
    m_latencyCycles = avr_cycle_count_t{latencyMs} * m_chip.ClockHz() / 1000;
}

void UartBridge::SetNoise(double chance, uint32_t seed, uint32_t aboveBaud) {
    // A stream each way, so that the bytes of one direction meet the same line whatever the
    // other does.
    m_fromHostNoise = LineNoise(chance, seed);
    m_toHostNoise = LineNoise(chance, seed ^ 0x9E3779B9u);
    m_noiseAboveBaud = aboveBaud;
}

bool UartBridge::NoisyAt(const UartFormat& format) const {
    return format.Baud(m_chip.ClockHz()) > m_noiseAboveBaud;
}

void UartBridge::Finish() {
    EndLosses(m_lostFromHost);
    EndLosses(m_lostToHost);
}

void UartBridge::OnRegisterWrite(avr_irq_t*, uint32_t value, void* hook) {
    const auto* registerHook = static_cast<const RegisterHook*>(hook);
    registerHook->bridge->RegisterWritten(registerHook->address, static_cast<uint8_t>(value));
}

// UCSRA is not watched: simavr rewrites it whenever its flags change. U2X is taken from it
// when one of the others is written, as firmware sets it before it switches the UART on.
void UartBridge::RegisterWritten(avr_io_addr_t address, uint8_t value) {
    m_registers.WriteControlA(m_chip.Core()->data[kControlA]);
    switch (address) {
        case kUbrrLow:
            m_registers.WriteUbrrLow(value);
            break;
        case kControlB:
            m_registers.WriteControlB(value);
            TransmitterSwitched();
            m_text.clear();
            break;
        default:
            m_registers.WriteUbrrHighOrControlC(value);
            break;
    }
    // simavr has just worked out its own (wrong) figure; ours replaces it.
    m_uart->cycles_per_byte = m_registers.Format().CyclesPerFrame();
    ShowSetting();
}

void UartBridge::ShowSetting() {
    const bool enabled = m_registers.Receiving() || m_registers.Transmitting();
    const std::string setting =
        enabled ? "uart " + m_registers.Format().Describe(m_chip.ClockHz()) : "uart off";
    if (setting != m_shownSetting && (enabled || !m_shownSetting.empty())) {
        m_log.Event(setting);
        m_shownSetting = setting;
    }
}

// A line of text the firmware sends goes to the log as well; binary frames do not.
void UartBridge::RecordText(uint8_t value) {
    if (value == '\n') {
        if (!m_text.empty()) {
            m_log.Event("uart text \"" + m_text + "\"");
        }
        m_text.clear();
    } else if (value != '\r') {
        if (std::isprint(value) != 0) {
            m_text.push_back(static_cast<char>(value));
        } else {
            m_text.clear();
        }
    }
}

void UartBridge::Lose(Losses& losses, const std::string& cause) {
    if (losses.count > 0 && losses.cause != cause) {
        EndLosses(losses);
    }
    losses.cause = cause;
    ++losses.count;
    ++m_bytesLost;
}

void UartBridge::EndLosses(Losses& losses) {
    if (losses.count == 0) {
        return;
    }
    m_log.Event("line lost " + std::to_string(losses.count) +
                (losses.count == 1 ? " byte " : " bytes ") + losses.direction + ": " +
                losses.cause);
    losses.count = 0;
}
