// SPDX-License-Identifier: MIT
#include "uart_format.h"

#include <cmath>

namespace {

constexpr uint8_t kUrsel = 1 << 7;
constexpr uint8_t kU2x = 1 << 1;
constexpr uint8_t kUcsz2 = 1 << 2;  // in UCSRB
constexpr double kRateTolerance = 0.02;

}  // namespace

std::string UartFormat::Describe(uint32_t clockHz) const {
    return std::to_string(std::lround(Baud(clockHz))) + " " + std::to_string(dataBits) + parity +
           std::to_string(stopBits);
}

bool UartFormat::TalksTo(uint32_t hostBaud, uint32_t clockHz) const {
    if (hostBaud == 0 || dataBits != 8 || parity != 'N') {
        return false;
    }
    return std::fabs(Baud(clockHz) - hostBaud) <= kRateTolerance * hostBaud;
}

bool UartFormat::TalksTo(const RateSet& hostRates, uint32_t clockHz) const {
    for (const uint32_t baud : hostRates.Rates()) {
        if (TalksTo(baud, clockHz)) {
            return true;
        }
    }
    return false;
}

void UartRegisters::WriteUbrrLow(uint8_t value) {
    m_ubrrLow = value;
    Update();
}

void UartRegisters::WriteUbrrHighOrControlC(uint8_t value) {
    if ((value & kUrsel) != 0) {
        m_controlC = value;
    } else {
        m_ubrrHigh = value & 0x0F;
    }
    Update();
}

void UartRegisters::WriteControlA(uint8_t value) {
    m_format.doubleSpeed = (value & kU2x) != 0;
}

void UartRegisters::WriteControlB(uint8_t value) {
    m_controlB = value;
    Update();
}

void UartRegisters::Update() {
    m_format.ubrr = static_cast<uint16_t>(m_ubrrHigh << 8 | m_ubrrLow);
    const unsigned size = ((m_controlB & kUcsz2) != 0 ? 4u : 0u) | ((m_controlC >> 1) & 3u);
    m_format.dataBits = static_cast<uint8_t>(size >= 4 ? 9 : 5 + size);
    static constexpr char kParity[] = {'N', 'N', 'E', 'O'};
    m_format.parity = kParity[(m_controlC >> 4) & 3];
    m_format.stopBits = (m_controlC & (1 << 3)) != 0 ? 2 : 1;
}
