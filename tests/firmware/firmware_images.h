// SPDX-License-Identifier: MIT
#pragma once
// The flash images and the command line the whole-chain tests on the simulated chip share.

#include <string>
#include <vector>

#include "chip_cases.h"
#include "image/flash_image.h"
#include "support/bytes.h"
#include "support/process.h"

// zentrik-cli run from `dir`, where a HEX upload leaves its "$temp.bin".
ProcessResult CliIn(const std::string& dir, std::vector<std::string> args);

// The records of a HEX file into `image`; a test failure when it does not parse.
void PlaceHex(FlashImage& image, const std::string& hexPath);

// The flash as it must read: the bootloader and the application where their HEX files put
// them, every other byte erased.
Bytes ExpectedFlash(const ChipCase& chip, const std::string& application);
