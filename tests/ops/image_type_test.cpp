// SPDX-License-Identifier: MIT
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

// What --hex, --raw, --encrypted and --plain do to the extension's answer.
TEST(ImageType, OverridesAnswerOneQuestionEachAndConversionClearsTheFlag) {
    const struct {
        const char* path;
        ImageOverrides overrides;
        bool convertHex;
        bool encrypted;
    } cases[] = {
        {"image.enc", {.convertHex = true}, true, false},
        {"image.enc", {.convertHex = true, .encrypted = true}, true, true},
        {"MAIN.HEX", {.convertHex = false}, false, false},
        {"MAIN.HEX", {.encrypted = true}, true, true},
        {"boot.bin", {.encrypted = true}, false, true},
        {"image.enc", {.encrypted = false}, false, false},
        {"image.enc", {}, false, true},
    };
    for (const auto& c : cases) {
        const ImageChoice choice = ImageChoiceForPath(c.path, c.overrides);
        EXPECT_EQ(choice.convertHex, c.convertHex) << c.path;
        EXPECT_EQ(choice.encrypted, c.encrypted) << c.path;
    }
}

}  // namespace
