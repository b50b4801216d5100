// SPDX-License-Identifier: MIT
#include "bootloader_frames.h"

#include <memory>

#include "image/flash_image.h"
#include "image/hex_parser.h"
#include "support/file_contents.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kIdentifyInterval = 50ms;
// Far past the reset window, so a late answer fails a test and does not hang it.
constexpr auto kIdentifyLimit = 2s;

}  // namespace

std::vector<Bytes> ExamplePages(const ChipCase& chip) {
    const std::string path = firmware_paths::Example(chip, 9600);
    auto image = std::make_unique<FlashImage>();
    HexRefusal refusal;
    EXPECT_TRUE(ParseHex(ReadText(path), *image, refusal)) << path << ": " << refusal.reason;
    std::vector<Bytes> pages;
    for (size_t at = 0; at < image->ImageLength(chip.pageBytes); at += chip.pageBytes) {
        pages.emplace_back(image->Bytes() + at, image->Bytes() + at + chip.pageBytes);
    }
    return pages;
}

Bytes IdentifyUntilAnswered(HostLine& line) {
    const auto end = std::chrono::steady_clock::now() + kIdentifyLimit;
    while (std::chrono::steady_clock::now() < end) {
        line.Write(Identify());
        const Bytes reply = line.Read(kInfoReplyBytes, kIdentifyInterval);
        if (reply.size() > 1 && reply[1] == REPLY_INFO) {
            // The answers to identifies still on their way.
            line.Read(64, 100ms);
            return reply;
        }
    }
    return {};
}
