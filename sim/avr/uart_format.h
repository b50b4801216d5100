// SPDX-License-Identifier: MIT
#pragma once
// UART0's line settings as the firmware wrote them into its registers, and the time a frame
// takes on the line. simavr's own figure is wrong on these chips (it ignores URSEL and always
// counts a parity bit), so the bridge works this out itself.

#include <cstdint>
#include <string>

#include "line_rates.h"

struct UartFormat {
    uint16_t ubrr = 0;
    bool doubleSpeed = false;  // U2X
    uint8_t dataBits = 8;
    char parity = 'N';  // 'N', 'E' or 'O'
    uint8_t stopBits = 1;

    unsigned BitsPerFrame() const { return 1u + dataBits + (parity == 'N' ? 0u : 1u) + stopBits; }
    uint64_t CyclesPerBit() const { return (doubleSpeed ? 8u : 16u) * (ubrr + 1u); }
    uint64_t CyclesPerFrame() const { return BitsPerFrame() * CyclesPerBit(); }
    double Baud(uint32_t clockHz) const { return double(clockHz) / double(CyclesPerBit()); }
    // "9600 8N1"; the rate rounded to whole bits per second.
    std::string Describe(uint32_t clockHz) const;
    // Whether a host at `hostBaud` 8N1 and this UART understand each other: the rates within
    // the 2 % a receiver tolerates, and the same frame.
    bool TalksTo(uint32_t hostBaud, uint32_t clockHz) const;
    // The same for a byte that may have been sent at any of `hostRates`.
    bool TalksTo(const RateSet& hostRates, uint32_t clockHz) const;
};

// The registers behind the format. On these chips UBRRH and UCSRC share one address; URSEL
// (bit 7) of the value written selects UCSRC.
class UartRegisters {
public:
    void WriteUbrrLow(uint8_t value);
    void WriteUbrrHighOrControlC(uint8_t value);
    void WriteControlA(uint8_t value);
    void WriteControlB(uint8_t value);
    const UartFormat& Format() const { return m_format; }
    bool Receiving() const { return (m_controlB & kReceiverEnable) != 0; }
    bool Transmitting() const { return (m_controlB & kTransmitterEnable) != 0; }

private:
    static constexpr uint8_t kReceiverEnable = 1 << 4;
    static constexpr uint8_t kTransmitterEnable = 1 << 3;

    void Update();

    uint8_t m_ubrrLow = 0;
    uint8_t m_ubrrHigh = 0;
    uint8_t m_controlB = 0;
    uint8_t m_controlC = 0x86;  // its value after reset: 8N1
    UartFormat m_format;
};
