// SPDX-License-Identifier: MIT
#pragma once
// `zentrik-cli ports` as text for people (json_events.h has it for scripts).

#include <string>
#include <vector>

#include "ports/port_diagnosis.h"
#include "ports/port_list.h"

// One block a device: its path and what it is, then the names that stay the same across
// re-plugs (the -P usb:SERIAL to give, the udev links); with `diagnoses` (one a port, for -v)
// what stands in the way of opening it, each trouble with its fix.
std::string PortListingText(const std::vector<SerialPortInfo>& ports,
                            const std::vector<PortDiagnosis>& diagnoses = {});
