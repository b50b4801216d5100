// SPDX-License-Identifier: MIT
#pragma once
// The target check: wake the application into its bootloader, identify it, report, and start
// the application again. The UI labels what the bootloader said of itself.

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/link_session.h"
#include "ops/operation_ui.h"

struct CheckOutcome {
    bool identified = false;
    bool tagFits = true;  // nothing in what it told of itself was refused (TagMismatchText)
    // The wake-up went out whole, so the target may have entered its bootloader; and whether
    // it then acknowledged a 'J'. Woken without an acknowledged jump, it may still listen to
    // everything on its line.
    bool woken = false;
    bool jumpAcknowledged = false;
    // Another bootloader found awake on the shared line before the wake-up ("@7 (mega8)"):
    // nothing was woken, and the line must wait for it.
    std::string awakeOnTheLine;

    // The target answered, soundly, and acknowledged the jump.
    bool Ok() const { return identified && tagFits && jumpAcknowledged; }
};

CheckOutcome CheckTarget(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                         OperationUi& ui);
