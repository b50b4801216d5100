#include <gtest/gtest.h>

#include "ops/image_type.h"

namespace {

TEST(ImageType, ExtensionDecidesConversionAndEncryption) {
    const struct {
        const char* path;
        const char* extension;
        bool convertHex;
        bool encrypted;
    } cases[] = {
        {"/home/u/MAIN.HEX", "hex", true, false},
        {"/home/u/boot.bin", "bin", false, false},
        {"/home/u/image.enc", "enc", false, true},
        {"/home/u/fw.old/firmware", "", false, true},
        {"C:\\fw.old\\firmware", "", false, true},
        {"/home/u/archive.hex.bak", "bak", false, true},
        {"/home/u/ends.in.dot.", "", false, true},
        {"/home/u/Boot.Bin", "bin", false, false},
        {".hex", "", false, true},  // the first character is never taken as the dot
        {"x", "", false, true},
        {"", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFileExtension(c.path), c.extension);
        const ImageChoice choice = ImageChoiceForPath(c.path);
        EXPECT_EQ(choice.convertHex, c.convertHex);
        EXPECT_EQ(choice.encrypted, c.encrypted);
    }
}

}  // namespace
