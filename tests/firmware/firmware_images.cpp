// SPDX-License-Identifier: MIT
#include "firmware_images.h"

#include <gtest/gtest.h>

#include <memory>

#include "image/hex_parser.h"
#include "support/file_contents.h"
#include "support/paths.h"

ProcessResult CliIn(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/env", "-C", dir, test_paths::CliExe()});
    return RunProcess(args);
}

void PlaceHex(FlashImage& image, const std::string& hexPath) {
    HexRefusal refusal;
    EXPECT_TRUE(ParseHex(ReadText(hexPath), image, refusal)) << hexPath << ": " << refusal.reason;
}

Bytes ExpectedFlash(const ChipCase& chip, const std::string& application) {
    auto image = std::make_unique<FlashImage>();
    PlaceHex(*image, firmware_paths::Bootloader(chip));
    PlaceHex(*image, application);
    return Bytes(image->Bytes(), image->Bytes() + chip.flashBytes);
}
