// SPDX-License-Identifier: MIT
#pragma once
// The steps every operation shares: the port name from the combo index, the wake-up baud
// from its text, and the switch to the bootloader's line settings.

#include <cstdint>
#include <string>

#include "link/bootloader_link.h"
#include "link/serial_port.h"

// Where an operation talks to the target: a port name ("com1".."com4" or a device path),
// the wake-up baud rate as the baud combo shows it, and the target address.
struct LinkInputs {
    std::string portName = "com1";
    std::string wakeBaudText = "9600";
    uint8_t address = 0;
};

constexpr uint32_t kBootloaderBaud = 9600;
constexpr int kSettlePauseMs = 1;  // after switching to the bootloader's rate

// "com%u" of the combo index taken as an unsigned byte, plus one: index -1 gives com256.
std::string PortNameFromIndex(int comboIndex);

// The C rule of atol: leading blanks, optional sign, leading digits; 0 when there are none.
uint32_t WakeBaudFromText(const std::string& text);

// 9600 baud 8N1, then the short settling pause. The port reports its own failures.
void SwitchToBootloaderRate(CSerialPort& port);

// The cause to show under an operation's box after a failed exchange: the port's error (a
// write that timed out, a device that went away), "" when the line was only silent.
std::string PortCause(const CSerialPort& port);

// Why nothing identified itself after the wake-up, for the lines under the box: the port's
// cause; or that the bootloader refused the identify frame; or, for silence, what to check
// and `resetAdvice`, how else to enter the bootloader.
std::string NoAnswerDetail(const LinkInputs& inputs, const CSerialPort& port,
                           const CBootloaderLink& link, const std::string& resetAdvice);
