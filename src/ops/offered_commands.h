// SPDX-License-Identifier: MIT
#pragma once
// The commands only our own bootloader offers, as its tag lists them, and the refusal of a
// command that needs one it does not.

#include <cstdint>
#include <string>

#include "link/bootloader_link.h"

// The bootloader offers every command of `capabilities` (tag::kCan... bits).
bool Offers(const BootloaderIdentity& identity, uint8_t capabilities);
// Why `command` is refused by a bootloader that does not offer `what`, naming the port and the
// version it reported.
std::string NotOfferedText(const BootloaderIdentity& identity, const std::string& port,
                           const std::string& what, const std::string& command);
