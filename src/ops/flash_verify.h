// SPDX-License-Identifier: MIT
#pragma once
// The flash compared with an image by our bootloader's checksums alone, without writing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/bootloader_link.h"
#include "link/serial_port.h"
#include "ops/readback_session.h"

struct FlashVerifyRequest {
    LinkInputs link;
    uint32_t frameBaud = 0;  // as for a read
    std::string path;        // how the boxes name the image
    // The image in the device's pages (UploadImage::Bytes), for the page size that answers.
    std::function<std::vector<uint8_t>(unsigned pageSize)> image;
};

struct FlashVerifyOutcome : ReadbackOutcome {
    unsigned pageCount = 0;
    bool compared = false;  // every checksum came through: `differing` is the whole answer
    std::vector<unsigned> differing;
};

FlashVerifyOutcome VerifyFlash(const FlashVerifyRequest& request, CSerialPort& port,
                               CBootloaderLink& link, OperationUi& ui);
