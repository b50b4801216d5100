#pragma once
// The target check: wake the application into its bootloader, identify it, report, and start
// the application again. The device and version texts are those the link writes.

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/link_session.h"
#include "ops/operation_ui.h"

// True when the target answered and acknowledged the jump.
bool CheckTarget(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                 std::string& deviceText, std::string& versionText, OperationUi& ui);
