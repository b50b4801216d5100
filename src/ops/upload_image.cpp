#include "ops/upload_image.h"

#include "image/hex_image.h"
#include "image/whole_file.h"

namespace {

// Far above the largest flash (32 KiB), and a bound on what a wrong choice of file (a disk
// image, a log) makes us read; the device's own size is checked once it has answered.
constexpr size_t kMaxRawImageBytes = 1024 * 1024;

}  // namespace

bool UploadImage::Load(const std::string& path, bool convertHex, std::string& reason) {
    m_flash.reset();
    m_raw.clear();
    if (convertHex) {
        auto flash = std::make_unique<FlashImage>();
        HexError error;
        if (!LoadHexFile(path, *flash, &error)) {
            reason = DescribeHexError(error);
            return false;
        }
        if (!flash->HoldsData()) {
            reason = path + ": the HEX file holds no data";
            return false;
        }
        m_flash = std::move(flash);
        return true;
    }
    std::string why;
    if (!ReadWholeFile(path, kMaxRawImageBytes, m_raw, why)) {
        reason = path + ": " + why;
        return false;
    }
    if (m_raw.empty()) {
        reason = path + ": the image is empty";
        return false;
    }
    return true;
}

std::vector<uint8_t> UploadImage::Bytes(unsigned pageSize) const {
    if (m_flash) {
        return {m_flash->Bytes(), m_flash->Bytes() + m_flash->ImageLength(pageSize)};
    }
    return {m_raw.begin(), m_raw.end()};
}
