// SPDX-License-Identifier: MIT
#pragma once
// `zentrik-cli ports` as text for people and as JSON Lines for scripts.

#include <string>
#include <vector>

#include "ports/port_list.h"

// One block a device: its path and what it is, then the names that stay the same across
// re-plugs (the -P usb:SERIAL to give, the udev links).
std::string PortListingText(const std::vector<SerialPortInfo>& ports);
// One {"event":"port",...} line a device, every key present in every line.
std::string PortListingJson(const std::vector<SerialPortInfo>& ports);
