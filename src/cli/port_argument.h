// SPDX-License-Identifier: MIT
#pragma once
// A -P argument as the device to open: "usb:SERIAL" is looked up among this machine's serial
// devices; "comN" and paths are left for the port to resolve when it opens.

#include "ops/link_session.h"
#include "ops/operation_ui.h"

// The device that a -P argument names, as the system knows it: "usb:SERIAL" looked up, "comN"
// mapped, symbolic links followed; "" for a usb:SERIAL that names no single device.
std::string PortDevice(const std::string& port);

// Replaces a "usb:SERIAL" port name by the device it names. When none or several match, shows
// the port error box with the reason under it and returns false: then nothing may be opened.
bool ResolvePortArgument(LinkInputs* inputs, OperationUi& ui);
