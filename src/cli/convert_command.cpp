// SPDX-License-Identifier: MIT
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/options.h"
#include "image/hex_image.h"

namespace {

constexpr int kConversionFailed = 1;

}  // namespace

int RunConvert(const ConvertOptions& inputs) {
    HexError error;
    if (!ConvertHexToImage(inputs.hexPath, inputs.pageSize, inputs.imagePath, &error)) {
        std::fprintf(stderr, "%s\n", DescribeHexError(error).c_str());
        return kConversionFailed;
    }
    if (!inputs.quiet) {
        std::error_code sizeError;
        const auto bytes = std::filesystem::file_size(inputs.imagePath, sizeError);
        const uintmax_t pages = bytes / inputs.pageSize;
        std::printf("%s: %ju %s, %ju bytes\n", inputs.imagePath.c_str(), pages,
                    pages == 1 ? "page" : "pages", static_cast<uintmax_t>(bytes));
    }
    return 0;
}
