// SPDX-License-Identifier: MIT
#pragma once
// The bytes of a file, an image or a line, as the tests and benchmarks pass them around.

#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;
