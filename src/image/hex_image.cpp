// SPDX-License-Identifier: MIT
#include "image/hex_image.h"

#include <filesystem>
#include <memory>

#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "image/text_position.h"
#include "image/whole_file.h"

namespace {

// Far above any file that can describe 64 KiB of flash, and a bound on what a wrong choice
// of file (a disk image, a device) can make us read.
constexpr size_t kMaxHexFileBytes = 16 * 1024 * 1024;

bool Fail(HexError* error, const std::string& file, std::string reason,
          TextPosition position = {0, 0}) {
    if (error != nullptr) {
        *error = {std::move(reason), position.line, position.column, file};
    }
    return false;
}

}  // namespace

bool IsPageSize(unsigned pageSize) {
    return pageSize == kSmallPageSize || pageSize == kLargePageSize;
}

std::string DescribeHexError(const HexError& error) {
    if (error.line > 0) {
        return error.file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) +
               ": " + error.reason;
    }
    return error.file + ": " + error.reason;
}

bool LoadHexFile(const std::string& hexPath, FlashImage& image, HexError* error) {
    std::string text;
    std::string reason;
    if (!ReadWholeFile(hexPath, kMaxHexFileBytes, text, reason)) {
        return Fail(error, hexPath, reason);
    }
    return ParseHexText(hexPath, text, image, error);
}

bool ParseHexText(const std::string& name, const std::string& text, FlashImage& image,
                  HexError* error) {
    HexRefusal refusal;
    if (!ParseHex(text, image, refusal)) {
        return Fail(error, name, refusal.reason, PositionOf(text, refusal.offset));
    }
    return true;
}

bool ConvertHexToImage(const std::string& hexPath, unsigned pageSize, const std::string& imagePath,
                       HexError* error) {
    if (!IsPageSize(pageSize)) {
        return Fail(error, hexPath, "page size " + std::to_string(pageSize) + " is not 64 or 128");
    }
    std::error_code sameError;
    if (std::filesystem::equivalent(hexPath, imagePath, sameError)) {
        return Fail(error, imagePath, "the page image would overwrite the HEX file itself");
    }
    // 64 KiB: kept off the stack of whichever thread converts.
    auto image = std::make_unique<FlashImage>();
    if (!LoadHexFile(hexPath, *image, error)) {
        return false;
    }
    std::string reason;
    if (!ReplaceFile(imagePath, image->Bytes(), image->ImageLength(pageSize), reason)) {
        return Fail(error, imagePath, "cannot write the page image: " + reason);
    }
    return true;
}
