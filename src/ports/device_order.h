// SPDX-License-Identifier: MIT
#pragma once
// The order in which the listers give the devices, the same on every platform.

#include <string>

// "ttyUSB2" before "ttyUSB10", "COM2" before "COM10": runs of digits compare by value.
bool DeviceNameLess(const std::string& a, const std::string& b);
