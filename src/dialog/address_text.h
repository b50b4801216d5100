// SPDX-License-Identifier: MIT
#pragma once
// The target address as the address edit holds it: decimal digits, at most 255. The edit never
// shows a number past 255, so the address shown is the address used: a silent modulo 256
// could wake and flash another target on a shared line.

#include <cstdint>
#include <optional>
#include <string>

#include "link/frame.h"

constexpr int kAddressMaximum = frame::kMaxAddress;

// What the edit may hold: digits only with a value of at most 255, or nothing while typing.
bool IsAddressText(const std::string& text);

// The C rule of atoi (leading digits, 0 when there are none), kept to its low eight bits.
uint8_t AddressFromText(const std::string& text);

// The OK action's check: an unsigned decimal number of at most 255; the empty text is none.
std::optional<uint8_t> ParseAddress(const std::string& text);
