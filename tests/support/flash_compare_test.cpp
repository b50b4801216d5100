// SPDX-License-Identifier: MIT
#include "support/flash_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Bytes Counting(size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

std::string Message(const testing::AssertionResult& result) {
    return result ? "ok" : result.message();
}

TEST(FlashCompare, SaysWhereTheFlashPartsFromWhatWasExpected) {
    const Bytes image = Counting(64);
    Bytes flash = image;
    flash.resize(128, 0xFF);
    Bytes torn = flash;
    torn[18] = 0xFF;
    torn[19] = 0xFF;
    torn[40] = 0x00;
    struct Case {
        const char* what;
        testing::AssertionResult result;
        std::string message;
    };
    const Case cases[] = {
        {"the image, then erased flash", FlashStartsWith(flash, image, 16), "ok"},
        {"whole, against the image alone", FlashEquals(flash, image, 16),
         "the flash holds 128 bytes, 64 expected"},
        {"three bytes over two pages", FlashStartsWith(torn, image, 16),
         "flash differs at 0x0012 (page 1, byte 2 of 16): expected 12 13 14 15 16 17 18 19, "
         "found FF FF 14 15 16 17 18 19; 3 of 64 bytes differ, the last at 0x0028 (page 2)"},
        {"the flash shorter than the image",
         FlashStartsWith(Bytes(image.begin(), image.begin() + 62), image, 16),
         "the flash holds 62 bytes, 64 expected"},
        {"one byte at the end of what both hold", FlashEquals(Bytes{1, 2, 3}, Bytes{1, 2, 4, 5}, 2),
         "flash differs at 0x0002 (page 1, byte 0 of 2): expected 04 05, found 03; 1 of 3 bytes "
         "differ; the flash holds 3 bytes, 4 expected"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Message(c.result), c.message) << c.what;
    }
}

}  // namespace
