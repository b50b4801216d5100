// SPDX-License-Identifier: MIT
#pragma once
// The image the firmware benchmarks upload: the chip's example application (at 9600) followed
// by filler up to `bytes`, so the chip runs the application after the jump. Empty, with the
// reason on stderr, when the example does not parse.

#include <cstddef>
#include <cstdint>

#include "chip_cases.h"
#include "support/bytes.h"

Bytes PaddedExampleImage(const ChipCase& chip, size_t bytes, uint8_t seed = 3);
