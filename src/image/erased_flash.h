// SPDX-License-Identifier: MIT
#pragma once
// What erased flash reads: every byte that no record of an image sets, and the padding of a
// page that the image ends inside. A page of it is a page the target need not be sent.

#include <cstdint>

constexpr uint8_t kErasedByte = 0xFF;
