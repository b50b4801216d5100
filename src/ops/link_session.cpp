// SPDX-License-Identifier: MIT
#include "ops/link_session.h"

#include <cstdlib>

std::string PortNameFromIndex(int comboIndex) {
    const unsigned number = static_cast<unsigned>(static_cast<uint8_t>(comboIndex)) + 1;
    return "com" + std::to_string(number);
}

uint32_t WakeBaudFromText(const std::string& text) {
    return static_cast<uint32_t>(std::atol(text.c_str()));
}

void SwitchToBootloaderRate(CSerialPort& port) {
    ConfigureTargetLine(port, kBootloaderBaud);
    platform::Sleep(kSettlePauseMs);
}

std::string PortCause(const CSerialPort& port) {
    return port.LastError();
}

std::string NoAnswerDetail(const LinkInputs& inputs, const CSerialPort& port,
                           const CBootloaderLink& link, const std::string& resetAdvice) {
    if (const std::string cause = PortCause(port); !cause.empty()) {
        return cause;
    }
    if (link.IdentifyRefused()) {
        return "the bootloader answered but refused the identify frame (NAK)";
    }
    const std::string address =
        inputs.address == 0 ? "0, the plain wake-up" : std::to_string(inputs.address);
    return "nothing answered: check the wake-up rate (" + inputs.wakeBaudText +
           " baud), the address (" + address +
           "), the cable and the target's power\nthe application on the target must take the "
           "wake-up; otherwise " +
           resetAdvice;
}
