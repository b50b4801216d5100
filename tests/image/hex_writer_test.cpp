// SPDX-License-Identifier: MIT
#include "image/hex_writer.h"

#include <gtest/gtest.h>

#include <memory>

#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "support/bytes.h"

namespace {

// The records byte for byte where they are short enough to read, and what the loader's own
// parser makes of them: the bytes at their addresses, erased around them.
TEST(HexWriter, WritesRecordsTheParserReadsBackAtTheirAddresses) {
    Bytes mixed(40, 0xFF);
    mixed[0] = 0x12;
    mixed[39] = 0x34;  // in a short last record
    const struct {
        const char* what;
        Bytes bytes;
        uint16_t address;
        const char* text;  // nullptr: only read back
    } cases[] = {
        {"one record", {0x0C, 0x94, 0x2A, 0x00}, 0x0100, ":040100000C942A0031\n:00000001FF\n"},
        {"erased records left out", mixed, 0x0200,
         ":10020000"
         "12FFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
         "EB\n"
         ":08022000FFFFFFFFFFFFFF34"
         "A9\n"
         ":00000001FF\n"},
        {"all erased: the first record stands", Bytes(64, 0xFF), 0,
         ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\n:00000001FF\n"},
        {"a page of 128 high in a mega32", Bytes(128, 0x5A), 0x7780, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = FlashAsHexText(c.bytes.data(), c.bytes.size(), c.address);
        if (c.text != nullptr) {
            EXPECT_EQ(text, c.text);
        }
        auto image = std::make_unique<FlashImage>();
        HexRefusal refusal;
        ASSERT_TRUE(ParseHex(text, *image, refusal)) << refusal.reason;
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            ASSERT_EQ(image->Bytes()[c.address + i], c.bytes[i]) << "at " << c.address + i;
        }
        EXPECT_EQ(image->Bytes()[c.address + c.bytes.size()], 0xFF);
    }
}

}  // namespace
