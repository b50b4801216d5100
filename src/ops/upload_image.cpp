// SPDX-License-Identifier: MIT
#include "ops/upload_image.h"

#include <string_view>

#include "image/elf_format.h"
#include "image/elf_reader.h"
#include "image/hex_image.h"
#include "image/hex_parser.h"
#include "image/text_position.h"
#include "image/whole_file.h"
#include "platform/platform_file.h"

namespace {

// Far above any HEX or ELF file (debug sections included) of a program for 64 KiB of flash,
// and a bound on what a wrong choice of file (a disk image, a device) makes us read.
constexpr size_t kMaxImageFileBytes = 16 * 1024 * 1024;
// Far above the largest flash (32 KiB); the device's own size is checked once it has answered.
constexpr size_t kMaxRawImageBytes = 1024 * 1024;

}  // namespace

bool UploadImage::Load(const std::string& path, bool convertHex, std::string& reason) {
    std::string contents;
    std::string why;
    if (!ReadWholeFile(path, kMaxImageFileBytes, contents, why)) {
        reason = path + ": " + why;
        return false;
    }
    return LoadContents(path, std::move(contents), convertHex, reason);
}

bool UploadImage::LoadContents(const std::string& path, std::string contents, bool convertHex,
                               std::string& reason) {
    m_flash.reset();
    m_fromElf = false;
    m_elf = {};
    m_raw.clear();
    // What avr-gcc writes is never sent as it is, whatever the file is called.
    if (IsElf(contents)) {
        return LoadElf(path, contents, reason);
    }
    if (convertHex) {
        return LoadHex(path, contents, reason);
    }
    if (contents.size() > kMaxRawImageBytes) {
        reason = path + ": larger than " + std::to_string(kMaxRawImageBytes) + " bytes";
        return false;
    }
    if (contents.empty()) {
        reason = path + ": the file is empty: there is nothing to send";
        return false;
    }
    m_raw = std::move(contents);
    return true;
}

bool UploadImage::LoadHex(const std::string& path, const std::string& text, std::string& reason) {
    auto flash = std::make_unique<FlashImage>();
    HexRefusal refusal;
    if (!ParseHex(text, *flash, refusal)) {
        const TextPosition position = PositionOf(text, refusal.offset);
        reason = DescribeHexError({refusal.reason, position.line, position.column, path});
        return false;
    }
    if (!flash->HoldsData()) {
        reason = path + ": the HEX file holds no data";
        return false;
    }
    m_flash = std::move(flash);
    return true;
}

bool UploadImage::LoadElf(const std::string& path, const std::string& contents,
                          std::string& reason) {
    auto flash = std::make_unique<FlashImage>();
    std::string why;
    if (!ElfToFlash(contents, *flash, m_elf, why)) {
        reason = path + ": " + why;
        return false;
    }
    if (!flash->HoldsData()) {
        reason = path + ": the ELF file holds nothing for the flash";
        return false;
    }
    m_flash = std::move(flash);
    m_fromElf = true;
    return true;
}

std::vector<uint8_t> UploadImage::Bytes(unsigned pageSize) const {
    if (m_flash) {
        return {m_flash->Bytes(), m_flash->Bytes() + m_flash->ImageLength(pageSize)};
    }
    return {m_raw.begin(), m_raw.end()};
}

bool IsElfFile(const std::string& path) {
    PlatformFile file;
    std::string reason;
    std::string start(elf::kMagicSize, '\0');
    if (!file.OpenToRead(path, reason)) {
        return false;
    }
    const long got = file.Read(reinterpret_cast<uint8_t*>(start.data()), start.size(), reason);
    return got == static_cast<long>(start.size()) && IsElf(start);
}
