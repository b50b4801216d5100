// SPDX-License-Identifier: MIT
#pragma once
// Flash contents as Intel HEX text, the form the loader reads back in: data records of 16
// bytes at their own addresses, then the end record.

#include <cstddef>
#include <cstdint>
#include <string>

// `size` bytes that lie in the flash from `address` on (below 64 KiB, so no extended address
// records). A record of erased bytes only (0xFF) is left out, as the reader fills gaps with
// them, except when every byte is erased: then the first record stands, so the file still
// holds data.
std::string FlashAsHexText(const uint8_t* bytes, size_t size, uint16_t address);
