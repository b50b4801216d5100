// SPDX-License-Identifier: MIT
#pragma once
// The main dialog's combo entries as the operations take them: a port name and a baud rate.

#include <cstdint>
#include <string>

// "com%u" of the combo index taken as an unsigned byte, plus one: index -1 gives com256.
std::string PortNameFromIndex(int comboIndex);

// The C rule of atol: leading blanks, optional sign, leading digits; 0 when there are none.
uint32_t WakeBaudFromText(const std::string& text);
