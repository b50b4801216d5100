// SPDX-License-Identifier: MIT
// Any text through the HEX parser: whatever it holds, the parser ends with an image or a
// refusal that points into the text, and never reads or writes outside what it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "image/flash_image.h"
#include "image/hex_image.h"
#include "image/hex_parser.h"
#include "image/text_position.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckImageLength(const FlashImage& image, unsigned pageSize) {
    const size_t length = image.ImageLength(pageSize);
    Require(length >= pageSize && length % pageSize == 0 && length <= FlashImage::kAddressSpace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto image = std::make_unique<FlashImage>();
    HexRefusal refusal;
    if (ParseHex(text, *image, refusal)) {
        CheckImageLength(*image, kSmallPageSize);
        CheckImageLength(*image, kLargePageSize);
        return 0;
    }
    Require(!refusal.reason.empty() && refusal.offset <= size);
    const TextPosition position = PositionOf(text, refusal.offset);
    Require(position.line >= 1 && position.column >= 1);
    return 0;
}
