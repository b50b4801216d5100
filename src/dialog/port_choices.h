// SPDX-License-Identifier: MIT
#pragma once
// The main dialog's port list: "Com 1" to "Com 4" first, as the template gives them and with
// their meaning unchanged (com1..com4), then every other serial port of the machine, by the
// name that stays the same when the adapter is plugged in again (its /dev/serial/by-id link
// on Linux, its COM name on Windows) and the adapter's product, so a user can tell it.

#include <string>
#include <vector>

#include "ports/port_list.h"

struct PortChoice {
    std::string text;      // what the list shows
    std::string portName;  // what the operations open
    bool operator==(const PortChoice&) const = default;
};

// The template's four entries ("Com 1 (/dev/ttyUSB0)" where the environment maps one), then
// each port of `ports` that none of com1..com4 opens already, in the lister's order.
std::vector<PortChoice> PortChoices(const std::vector<SerialPortInfo>& ports);

// The list looked up again: `fresh` (PortChoices of the ports there now), keeping `chosen`,
// the entry selected so far, at the end when its adapter has gone, so that a list looked up
// again never changes what the operations open behind the user's back.
std::vector<PortChoice> KeepChosen(std::vector<PortChoice> fresh, const PortChoice* chosen);

// Where the entry that opens `portName` stands; -1 when none does.
int IndexOfPort(const std::vector<PortChoice>& choices, const std::string& portName);
