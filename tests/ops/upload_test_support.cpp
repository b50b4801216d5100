// SPDX-License-Identifier: MIT
#include "upload_test_support.h"

#include <algorithm>
#include <iterator>

Bytes PatternBytes(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251 + 3) % 255);
    }
    return bytes;
}

UploadRun::UploadRun(bool encryptedImage) : encrypted(encryptedImage) {}

UploadRequest RawRequest(const std::string& device, const std::string& path) {
    UploadRequest request;
    request.link.portName = device;
    request.path = path;
    return request;
}

std::vector<std::string> PageLines(const std::vector<std::string>& log) {
    std::vector<std::string> pages;
    std::copy_if(log.begin(), log.end(), std::back_inserter(pages),
                 [](const std::string& line) { return line.rfind("page ", 0) == 0; });
    return pages;
}
