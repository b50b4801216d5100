// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "image/hex_image.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/scratch_dir.h"

namespace {

// The toolchain's HEX and its own flat binary of the same program (res/examples/README.md).
TEST(HexImageOfToolchainFile, IsTheToolchainsBinaryInWholePages) {
    const std::string examples = test_paths::SourceDir() + "/res/examples/";
    const Bytes binary = ReadBytes(examples + "blink_atmega8.bin");
    ASSERT_EQ(binary.size(), 90u);
    ScratchDir dir;
    for (unsigned pageSize : {kSmallPageSize, kLargePageSize}) {
        HexError error;
        ASSERT_TRUE(ConvertHexToImage(examples + "blink_atmega8.hex", pageSize,
                                      dir.Path("$temp.bin"), &error))
            << error.reason;
        Bytes expected = binary;
        expected.resize(128, 0xFF);
        EXPECT_EQ(ReadBytes(dir.Path("$temp.bin")), expected) << "page " << pageSize;
    }
}

}  // namespace
