#pragma once
// A -P argument as the device to open: "usb:SERIAL" is looked up among this machine's serial
// devices; "comN" and paths are left for the port to resolve when it opens.

#include "ops/link_session.h"
#include "ops/operation_ui.h"

// Replaces a "usb:SERIAL" port name by the device it names. When none or several match, shows
// the port error box with the reason under it and returns false: then nothing may be opened.
bool ResolvePortArgument(LinkInputs* inputs, OperationUi& ui);
