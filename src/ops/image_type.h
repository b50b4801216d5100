// SPDX-License-Identifier: MIT
#pragma once
// How the chosen file is sent, decided from its extension alone: a ".hex" file is converted
// into a page image first, anything else goes out byte for byte, and only an extension other
// than "hex" and "bin" tells the bootloader that the image is encrypted.

#include <optional>
#include <string>

// The text after the last '.' of the file name, lower-cased; "" when the name has none.
// Both '\\' and '/' end the file-name part: '/' is the path separator on this platform.
std::string GetFileExtension(std::string path);

struct ImageChoice {
    bool convertHex = false;
    bool encrypted = false;
};

// What a front end decides beyond the extension; an answer left empty is the extension's.
struct ImageOverrides {
    std::optional<bool> convertHex = std::nullopt;
    std::optional<bool> encrypted = std::nullopt;
};

// The extension's choice with the overrides applied. A converted image is flagged only when
// asked: the flag belongs to images that go out as they are, as the extension rule has it.
ImageChoice ImageChoiceForPath(const std::string& path, const ImageOverrides& overrides = {});
