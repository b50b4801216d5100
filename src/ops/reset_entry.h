// SPDX-License-Identifier: MIT
#pragma once
// A way into the bootloader that needs no application: our bootloader listens for an 'I' for
// a short while after an external reset. The host pulses a modem line wired to the reset, or
// asks the user to press it, and sends 'I' every few tens of ms until the bootloader answers.

#include <cstdint>

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/reset_request.h"

class OperationUi;

// Long enough for a reset pin behind a capacitor or a slow adapter to see the edge.
constexpr int kResetPulseMs = 100;
// One 'I' goes out this often: many times within the bootloader's listening window.
constexpr uint32_t kResetPollReplyMs = 40;
// After a pulse with no wait asked for: the bootloader's window with a margin for the chip's
// start-up and the adapter's latency.
constexpr int kResetAnswerWindowMs = 2000;

// Before the identify: when the front end asks for it (OperationUi::ResetEntryAsked), pulses
// its line, asks with one 'I' whether the bootloader is there already (the wake-up worked),
// and only if not asks the user to press reset (a notice), then polls with 'I' until the
// bootloader answers, the wait is over or a stop is requested. True when nothing was asked or the
// bootloader answered: the identify follows. Failed otherwise (unsent when a frame could not be
// written); a pulse that failed leaves its reason in the port's LastError. The port is at the
// bootloader's rate; each 'I' carries `encrypted`, as the identify's will.
LinkResult EnterBootloaderByReset(CSerialPort& port, CBootloaderLink& link, OperationUi& ui,
                                  bool encrypted);
