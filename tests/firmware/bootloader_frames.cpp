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

namespace p2 {

uint16_t Crc16(const Bytes& bytes, uint16_t crc) {
    for (const uint8_t byte : bytes) {
        crc = static_cast<uint16_t>(crc ^ byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? crc << 1 ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

Bytes Word(size_t value) {
    return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
}

Bytes WritePageAt(size_t page, const Bytes& data, uint8_t flags) {
    Bytes body = Word(page);
    body.push_back(flags);
    body.insert(body.end(), data.begin(), data.end());
    const Bytes crc = Word(Crc16(body));
    body.insert(body.end(), crc.begin(), crc.end());
    return Frame(kWritePageAt, body);
}

Bytes PageWritten(size_t page) {
    return Frame(kPageWritten, Word(page));
}

Bytes Checksum(size_t first, size_t count) {
    Bytes data = Word(first);
    const Bytes countBytes = Word(count);
    data.insert(data.end(), countBytes.begin(), countBytes.end());
    return Frame(kChecksum, data);
}

Bytes ChecksumReply(size_t first, size_t count, const Bytes& pages) {
    Bytes data = Word(first);
    for (const size_t value : {count, size_t{Crc16(pages)}}) {
        const Bytes word = Word(value);
        data.insert(data.end(), word.begin(), word.end());
    }
    return Frame(kChecksumReply, data);
}

Bytes ReadPage(size_t page) {
    return Frame(kReadPage, Word(page));
}

Bytes PageReply(size_t page, const Bytes& data) {
    Bytes body = Word(page);
    body.insert(body.end(), data.begin(), data.end());
    return Frame(kPage, body);
}

Bytes SwitchRate(uint32_t baud) {
    return Frame(kLineRate, {static_cast<uint8_t>(kFastestRate / baud - 1)});
}

Bytes RateCheck() {
    return Frame(kLineRate);
}

Bytes BoardAddress(uint8_t address) {
    return Frame(kBoardAddress, {address});
}

}  // namespace p2
