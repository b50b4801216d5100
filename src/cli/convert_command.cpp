// SPDX-License-Identifier: MIT
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/decimal_option.h"
#include "image/hex_image.h"

namespace {

constexpr int kConversionFailed = 1;

struct ConvertInputs {
    std::string hexPath;
    unsigned pageSize = 0;
    std::string imagePath = kPageImageFile;
    bool quiet = false;
};

int Convert(const ConvertInputs& inputs) {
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

}  // namespace

Command AddConvertCommand(CLI::App& app) {
    auto inputs = std::make_shared<ConvertInputs>();
    CLI::App* command = app.add_subcommand(
        "convert", "Turn an Intel HEX file into the page image the upload sends");
    command->add_option("FILE", inputs->hexPath, "Intel HEX file")->required();
    AddDecimalOption(*command, "--page-size", "the target's flash page in bytes, 64 or 128",
                     kSmallPageSize, kLargePageSize,
                     [inputs](unsigned value) {
                         if (!IsPageSize(value)) {
                             throw CLI::ValidationError(std::to_string(value) +
                                                        " is not a page size: 64 or 128");
                         }
                         inputs->pageSize = value;
                     })
        ->required();
    command->add_option("-o,--output", inputs->imagePath, "the page image to write")
        ->capture_default_str();
    command->add_flag("-q,--quiet", inputs->quiet, "print errors only");

    return {command, [inputs] { return Convert(*inputs); }};
}
