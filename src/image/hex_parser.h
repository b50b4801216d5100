// SPDX-License-Identifier: MIT
#pragma once
// The records of a HEX file's text placed into flash, up to its end record.

#include <string_view>

#include "image/flash_image.h"
#include "image/hex_reader.h"

// False, with the reason and where, for a text that is not a well-formed HEX file of 16-bit
// addresses; `image` then holds what was placed before the refusal.
bool ParseHex(std::string_view text, FlashImage& image, HexRefusal& refusal);
