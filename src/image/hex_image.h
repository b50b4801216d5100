// SPDX-License-Identifier: MIT
#pragma once
// Intel HEX -> page image: the flash as the file describes it, as whole pages from page 0.
// A file that is not well-formed is refused with the reason and where it was found.

#include <string>

#include "image/flash_image.h"

struct HexError {
    std::string reason;
    int line = 0;      // 1-based; 0 when the error is not at a place in the file
    int column = 0;    // 1-based, in bytes
    std::string file;  // the HEX file, or the image when writing it failed
};

// Where a conversion puts the page image unless told otherwise: in the current directory.
constexpr char kPageImageFile[] = "$temp.bin";

// The flash page sizes of the devices the bootloader runs on.
constexpr unsigned kSmallPageSize = 64;
constexpr unsigned kLargePageSize = 128;
bool IsPageSize(unsigned pageSize);

// "FILE:LINE:COL: reason", or "FILE: reason" when the trouble is the file itself.
std::string DescribeHexError(const HexError& error);

// Reads and parses the whole of `hexPath` into `image`. False when the file cannot be read or
// is refused; `error` (may be null) then says why.
bool LoadHexFile(const std::string& hexPath, FlashImage& image, HexError* error);

// The same for `text` already read (standard input), `name` saying where it came from.
bool ParseHexText(const std::string& name, const std::string& text, FlashImage& image,
                  HexError* error);

// Writes the image of `hexPath` to `imagePath` (replaced only when the whole file converts).
// False when the input cannot be read, is refused, the image would replace the HEX file
// itself, or the image cannot be written; `error` (may be null) then says why.
bool ConvertHexToImage(const std::string& hexPath, unsigned pageSize, const std::string& imagePath,
                       HexError* error);
