#pragma once
// Intel HEX -> page image: the flash as the file describes it, as whole pages from page 0.
// A file that is not well-formed is refused with the reason and where it was found.

#include <string>

struct HexError {
    std::string reason;
    int line = 0;    // 1-based
    int column = 0;  // 1-based
};

// Writes the image of `hexPath` to `imagePath` (replaced only when the whole file converts).
// False when the input cannot be read, is refused, or the image cannot be written; `error`
// (may be null) then says why.
bool ConvertHexToImage(const std::string& hexPath, unsigned pageSize,
                       const std::string& imagePath, HexError* error);
