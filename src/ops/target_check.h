// SPDX-License-Identifier: MIT
#pragma once
// The target check: wake the application into its bootloader, identify it, report, and start
// the application again. The UI labels what the bootloader said of itself.

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/link_session.h"
#include "ops/operation_session.h"
#include "ops/operation_ui.h"

struct CheckOutcome : SessionOutcome {
    bool identified = false;
    bool tagFits = true;  // nothing in what it told of itself was refused (TagMismatchText)

    // The target answered, soundly, and acknowledged the jump.
    bool Ok() const { return identified && tagFits && jumpAcknowledged; }
};

CheckOutcome CheckTarget(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                         OperationUi& ui);
