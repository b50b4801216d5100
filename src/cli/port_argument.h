// SPDX-License-Identifier: MIT
#pragma once
// A -P argument as the device to open: "usb:SERIAL" is looked up among this machine's serial
// devices; "comN" and paths are left for the port to resolve when it opens.

#include <cstdint>
#include <string>
#include <vector>

#include "ops/link_session.h"
#include "ops/operation_ui.h"
#include "ports/port_list.h"

// The environment variable that names the port when no -P is given.
constexpr char kPortVariable[] = "ZENTRIK_PORT";

// The port when no -P is given. Never an implicit com1: a motherboard's UART is wired to
// whatever it is wired to. `variable` (ZENTRIK_PORT; null or "" when unset) names it; else the
// one USB serial adapter among `ports`, with `notice` saying so; else `port` is "" and `error`
// says why and lists the ports.
struct DefaultPort {
    std::string port;
    std::string notice;
    std::string error;
};
DefaultPort ChooseDefaultPort(const char* variable, const std::vector<SerialPortInfo>& ports);

// The device that a -P argument names, as the system knows it: "usb:SERIAL" looked up, "comN"
// mapped, symbolic links followed; "" for a usb:SERIAL that names no single device.
std::string PortDevice(const std::string& port);

// Why the options cannot be run on `port` ("" when they can): a network name that is not well
// formed, or a raw tcp:// port asked for what only a change of its line can give (another
// wake-up rate, a frame rate other than 9600, a reset pulse). Said before anything is woken.
std::string NetworkPortRefusal(const std::string& port, uint32_t wakeBaud, uint32_t frameBaud,
                               bool resetPulse);

// Replaces a "usb:SERIAL" port name by the device it names. When none or several match, shows
// the port error box with the reason under it and returns false: then nothing may be opened.
bool ResolvePortArgument(LinkInputs* inputs, OperationUi& ui);
