// SPDX-License-Identifier: MIT
#pragma once
// Flash images compared as a reader of a failure wants them: not "false", nor two dumps of
// thousands of bytes, but where the flash parts from what was expected (the first address that
// differs, its page, the bytes expected and found from there) and how much differs in all.

#include <gtest/gtest.h>

#include <cstddef>

#include "support/bytes.h"

// Passes when the flash begins with `image`; what lies beyond the image is not looked at.
testing::AssertionResult FlashStartsWith(const Bytes& flash, const Bytes& image, size_t pageBytes);
// Passes when the flash is `expected`, byte for byte and of the same size.
testing::AssertionResult FlashEquals(const Bytes& flash, const Bytes& expected, size_t pageBytes);
