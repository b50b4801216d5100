// SPDX-License-Identifier: MIT
#pragma once
// The board address our bootloader stores in the EEPROM for the wake-up library ('A').

#include <cstdint>

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/readback_session.h"

struct SetAddressOutcome : ReadbackOutcome {};

// Stores `address` for the wake-up library, which takes it when the application starts: from
// the 'J' that ends this run on, the target answers that address.
SetAddressOutcome SetBoardAddress(const LinkInputs& inputs, uint8_t address, CSerialPort& port,
                                  CBootloaderLink& link, OperationUi& ui);
