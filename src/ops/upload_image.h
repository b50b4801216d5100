#pragma once
// The image an upload sends, read whole before the port is opened: nothing is woken for a
// file that cannot be sent, and what goes out is this snapshot, whatever happens to the file
// (another run converting into the same folder, an editor saving over it) while it is sent.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/flash_image.h"

class UploadImage {
public:
    // Reads `path` whole: a HEX file parsed completely (the page size shapes it later), any
    // other file byte for byte. False with "PATH: reason" ("FILE:LINE:COL: reason" for a
    // refused HEX file) when it cannot be read, is no regular file, or holds nothing to send.
    bool Load(const std::string& path, bool convertHex, std::string& reason);

    // The bytes that go out for the device's page size: for a HEX file its flash as whole
    // pages from page 0, for a raw file the file as it is.
    std::vector<uint8_t> Bytes(unsigned pageSize) const;
    bool FromHex() const { return m_flash != nullptr; }
    // The length of a raw image; 0 for a HEX file, whose length depends on the page size.
    size_t RawLength() const { return m_raw.size(); }

private:
    std::unique_ptr<FlashImage> m_flash;  // 64 KiB: off the stack
    std::string m_raw;
};
