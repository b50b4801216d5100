// SPDX-License-Identifier: MIT
#pragma once
// Why an image may not go to the bootloader that answered: each reason a row of one table,
// asked in its order after the identify and before anything on the target changes (the rate
// switch, the first page). A refused upload starts the application again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/bootloader_link.h"
#include "ops/messages.h"
#include "ops/upload_request.h"

class UploadImage;

// What the refusals look at: the request, the image read and its bytes in the device's pages,
// and what the bootloader told of itself.
struct UploadFacts {
    const UploadRequest& request;
    const UploadImage& image;
    const std::vector<uint8_t>& bytes;
    const BootloaderIdentity& identity;
};

struct UploadRefusal {
    const MessageText& message;
    std::string detail;
};

// The first refusal that holds; nothing when the image may go. Writing the page image the
// request names is one of its rows: a page image that cannot be written refuses the upload.
std::optional<UploadRefusal> UploadRefusalFor(const UploadFacts& facts);
