// SPDX-License-Identifier: MIT
#pragma once
// What a debug block says, for people: our bootloader's header as named fields and its EEPROM
// as a hex listing; a block that is not ours as plain hex.

#include <cstdint>
#include <string>
#include <vector>

// The block's fields and listings, one line each; `name` says where it came from.
std::string DescribeDebugBlock(const std::string& name, const std::vector<uint8_t>& block);

// `bytes` sixteen to a line, each line led by its offset; a run of lines like the one before
// it is a single "*", as hexdump writes it.
std::string HexListing(const std::vector<uint8_t>& bytes, size_t from = 0);
