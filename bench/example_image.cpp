// SPDX-License-Identifier: MIT
#include "example_image.h"

#include <cstdio>
#include <memory>

#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "support/file_contents.h"

// Parses the example's hex into a flash image, copies out its first `bytes` bytes and overwrites
// those past the application with a pattern set by offset and seed.
Bytes PaddedExampleImage(const ChipCase& chip, size_t bytes, uint8_t seed) {
    auto flash = std::make_unique<FlashImage>();
    HexRefusal refusal;
    if (!ParseHex(ReadText(firmware_paths::Example(chip, 9600)), *flash, refusal)) {
        std::fprintf(stderr, "the example application: %s\n", refusal.reason.c_str());
        return {};
    }
    const size_t application = flash->ImageLength(chip.pageBytes);
    // Copies straight from the flash buffer, so `bytes` must not exceed its size.
    Bytes image(flash->Bytes(), flash->Bytes() + bytes);
    for (size_t i = application; i < image.size(); ++i) {
        // The cast keeps the low byte, so the filler repeats every 256 bytes: with seed 3, offset
        // 256 gives 1795, stored as 3.
        image[i] = static_cast<uint8_t>(i * 7 + seed);
    }
    return image;
}
