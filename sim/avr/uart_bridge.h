// SPDX-License-Identifier: MIT
#pragma once
// UART0 wired to the pseudo-terminal at the line's own pace. A byte from the host starts on
// the line when the one before it has ended and reaches the firmware one frame later; a byte
// the firmware sends reaches the host when its last bit is out. Both take the frame time of
// the format the firmware set. A byte sent at a rate the other side does not listen at is
// lost, as on a real line, and the loss is logged. Between the line and the host there may
// be a USB adapter whose latency timer holds what the chip sends (see SetAdapter), and the
// line may be noisy (SetNoise).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "adapter_echo.h"
#include "line_noise.h"
#include "uart_format.h"

extern "C" {
#include <sim_avr.h>
}

class DirectionLine;
class EventLog;
class PseudoTerminal;
class SimulatedChip;

class UartBridge {
public:
    UartBridge(SimulatedChip& chip, EventLog& log, PseudoTerminal& pty);
    UartBridge(const UartBridge&) = delete;
    UartBridge& operator=(const UartBridge&) = delete;

    // Bytes the host wrote, with the rates it may have sent them at (more than one when it
    // switched while they were on their way), to start on the line no earlier than the
    // chip's clock reads `notBefore`: a chip that lags behind the host's clock must not see
    // the host's pauses shrink.
    void FromHost(const uint8_t* bytes, size_t count, const RateSet& sentAt,
                  avr_cycle_count_t notBefore);
    // Writes to the pty what has reached the host by the chip's clock; false on a write error.
    bool DeliverDue(std::string* error);
    // Logs the losses still being counted.
    void Finish();

    // The adapter holds the chip's bytes until `latencyMs` have passed since the first of
    // them came or kAdapterBuffer have gathered, as the common USB adapters do; 0: none.
    void SetAdapter(unsigned latencyMs);
    // Drops or damages bytes both ways with this chance (see LineNoise), only while the UART
    // runs faster than `aboveBaud` (0: at any rate).
    void SetNoise(double chance, uint32_t seed, uint32_t aboveBaud = 0);
    static constexpr size_t kAdapterBuffer = 62;
    // The adapter is half duplex and hands every byte the host sends back to it as the byte
    // ends on the line (with `collideAt`, that byte's echo comes back changed; see AdapterEcho).
    void SetEcho(bool on, unsigned collideAt) { m_echo = AdapterEcho(on, collideAt); }
    // The host switches the adapter's transmitter (see DirectionLine): its bytes reach the chip
    // only while it is on, the chip's collide while it is on. Needs the clock in real time.
    void SetDirection(DirectionLine* direction) { m_direction = direction; }
    // The chip's clock read `firstCycle` at `startNs` on the monotonic clock, and runs level
    // with it.
    void SetClock(int64_t startNs, avr_cycle_count_t firstCycle);

    unsigned BytesLost() const { return m_bytesLost; }
    // Bytes from the chip are still on the line or held in the adapter.
    bool Sending() const { return !m_outbound.empty() || !m_held.empty(); }

private:
    struct Inbound {
        uint8_t value;
        RateSet sentAt;
        avr_cycle_count_t notBefore;
    };
    struct Outbound {
        uint8_t value;
        avr_cycle_count_t arrival;  // its last bit is on the line
        UartFormat format;
        bool echo = false;  // the adapter's echo of a host byte, not the chip's
    };
    // Consecutive losses with the same cause make one log line.
    struct Losses {
        const char* direction;  // "from the host", "to the host"
        unsigned count = 0;
        std::string cause;
    };

    void TakeOverUart();
    void StartReceiving();
    // A reset stops the UART where it stands (see the .cpp).
    void ChipReset();
    void ShowSetting();
    static avr_cycle_count_t ReceiveNext(avr_t* avr, avr_cycle_count_t when, void* self);
    static void OnTransmit(avr_irq_t* irq, uint32_t value, void* self);
    static void OnRegisterWrite(avr_irq_t* irq, uint32_t value, void* hook);

    avr_cycle_count_t NextStart() const;
    void Receive(const Inbound& byte, avr_cycle_count_t when);
    unsigned UnreadBytes() const;
    void Transmit(uint8_t value);
    void RegisterWritten(avr_io_addr_t address, uint8_t value);
    void TransmitterSwitched();
    void RecordText(uint8_t value);
    // A byte from the chip that reached the adapter.
    void ToAdapter(const Outbound& byte);
    // In the adapter until its latency timer or a full packet sends it on.
    void Hold(uint8_t value, avr_cycle_count_t arrival);
    // The host's byte on the line from `start` to `end`: false when it never reached the bus.
    bool OnTheBus(const Inbound& byte, avr_cycle_count_t start, avr_cycle_count_t end);
    void EchoToHost(uint8_t value, avr_cycle_count_t arrival);
    // What the host hears of the chip's byte: it collides while the host drives the bus.
    bool HeardByHost(Outbound* byte);
    int64_t Nanoseconds(avr_cycle_count_t cycle) const;
    void ReleaseHeld();
    void Lose(Losses& losses, const std::string& cause);
    // The noise strikes bytes that go at this format's rate.
    bool NoisyAt(const UartFormat& format) const;
    void EndLosses(Losses& losses);

    SimulatedChip& m_chip;
    EventLog& m_log;
    PseudoTerminal& m_pty;
    avr_irq_t* m_input = nullptr;
    struct avr_uart_t* m_uart = nullptr;
    struct RegisterHook {
        UartBridge* bridge;
        avr_io_addr_t address;
    };
    RegisterHook m_hooks[3];
    UartRegisters m_registers;
    std::string m_shownSetting;

    std::deque<Inbound> m_inbound;
    bool m_receiving = false;
    avr_cycle_count_t m_lineFreeFromHost = 0;

    std::deque<Outbound> m_outbound;
    avr_cycle_count_t m_lineFreeToHost = 0;
    std::vector<uint8_t> m_held;        // in the adapter, waiting for its latency timer
    avr_cycle_count_t m_heldSince = 0;  // when the first of them came
    avr_cycle_count_t m_latencyCycles = 0;
    std::vector<uint8_t> m_unwritten;  // reached the host, not yet taken by the pty

    LineNoise m_fromHostNoise{0, 1};
    LineNoise m_toHostNoise{0, 1};
    uint32_t m_noiseAboveBaud = 0;
    std::string m_text;  // the line of text the firmware is sending

    AdapterEcho m_echo{false, 0};
    DirectionLine* m_direction = nullptr;
    int64_t m_startNs = 0;
    avr_cycle_count_t m_firstCycle = 0;

    Losses m_lostFromHost{"from the host", 0, {}};
    Losses m_lostToHost{"to the host", 0, {}};
    unsigned m_bytesLost = 0;
};
