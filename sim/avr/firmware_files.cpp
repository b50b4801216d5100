// SPDX-License-Identifier: MIT
#include "firmware_files.h"

#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "image/text_position.h"
#include "image/whole_file.h"

namespace {

// A HEX file for 64 KiB of flash stays far below this.
constexpr size_t kMaxHexFileBytes = 1024 * 1024;

}  // namespace

bool ReadHexFile(const std::string& path, FlashImage* image, std::string* error) {
    std::string text;
    std::string reason;
    if (!ReadWholeFile(path, kMaxHexFileBytes, text, reason)) {
        *error = path + ": " + reason;
        return false;
    }
    HexRefusal refusal;
    if (!ParseHex(text, *image, refusal)) {
        const TextPosition position = PositionOf(text, refusal.offset);
        *error = path + ":" + std::to_string(position.line) + ":" +
                 std::to_string(position.column) + ": " + refusal.reason;
        return false;
    }
    return true;
}

bool ReadRawFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* bytes,
                 std::string* error) {
    std::string contents;
    std::string reason;
    if (!ReadWholeFile(path, maxBytes, contents, reason)) {
        *error = path + ": " + reason;
        return false;
    }
    bytes->assign(contents.begin(), contents.end());
    return true;
}
