// SPDX-License-Identifier: MIT
#pragma once
// The files the chip is loaded from, read whole and checked before the chip starts.

#include <cstdint>
#include <string>
#include <vector>

class FlashImage;

// False with "FILE:LINE:COLUMN: reason" (or "FILE: reason") for a file that is not a
// well-formed Intel HEX file of 16-bit addresses.
bool ReadHexFile(const std::string& path, FlashImage* image, std::string* error);
// At most `maxBytes`; false with "FILE: reason".
bool ReadRawFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* bytes,
                 std::string* error);
