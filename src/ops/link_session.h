// SPDX-License-Identifier: MIT
#pragma once
// The steps every operation shares: open the port and wake the target, the switch to the
// bootloader's line settings, and why nothing answered. Under a box that follows a failed
// exchange stands the port's LastError(): the latest cause since it opened (a write that timed
// out, a device that went away), "" when the line was only silent.

#include <cstdint>
#include <string>

#include "link/bootloader_link.h"
#include "link/serial_port.h"

class OperationUi;

// Where an operation talks to the target: a port name ("com1".."com4" or a device path), the
// baud rate of the target's application, and the target address.
struct LinkInputs {
    std::string portName = "com1";
    uint32_t wakeBaud = 9600;
    uint8_t address = 0;
};

constexpr uint32_t kBootloaderBaud = 9600;
constexpr int kSettlePauseMs = 1;  // after switching to the bootloader's rate

// 9600 baud 8N1, then the short settling pause. The port reports its own failures.
void SwitchToBootloaderRate(CSerialPort& port);

struct LinkStart {
    // Still open: a port that did not open has shown "Error accessing com port!", and one
    // that refused its settings its own box, and the operation ends there.
    bool open = false;
    // The wake-up went out whole, so the target may have entered its bootloader.
    bool woken = false;
};

// Opens the port by its name, wakes the target at its application's rate and, with
// `switchRate`, switches to the bootloader's.
LinkStart OpenAndWake(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                      OperationUi& ui, bool switchRate = true);

// Why nothing identified itself after the wake-up, for the lines under the box: the port's
// cause; or that the bootloader refused the identify frame; or, for silence, what to check
// and `resetAdvice`, how else to enter the bootloader.
std::string NoAnswerDetail(const LinkInputs& inputs, const CSerialPort& port,
                           const CBootloaderLink& link, const std::string& resetAdvice);
