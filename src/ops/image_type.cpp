// SPDX-License-Identifier: MIT
#include "ops/image_type.h"

#include <algorithm>
#include <cctype>

std::string GetFileExtension(std::string path) {
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Index 0 is never examined: a name that is only ".hex" has no extension.
    for (size_t i = path.size(); i-- > 1;) {
        if (path[i] == '.') {
            return path.substr(i + 1);
        }
        if (path[i] == '\\' || path[i] == '/') {
            return "";
        }
    }
    return "";
}

ImageChoice ImageChoiceForPath(const std::string& path, const ImageOverrides& overrides) {
    const std::string extension = GetFileExtension(path);
    ImageChoice choice{.convertHex = overrides.convertHex.value_or(extension == "hex"),
                       .encrypted = extension != "hex" && extension != "bin"};
    if (choice.convertHex) {
        choice.encrypted = false;
    }
    choice.encrypted = overrides.encrypted.value_or(choice.encrypted);
    return choice;
}
