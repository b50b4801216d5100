// SPDX-License-Identifier: MIT
#include "support/flash_compare.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// As many bytes as make the first difference plain without burying it.
constexpr size_t kBytesShown = 8;

std::string HexBytes(const Bytes& bytes, size_t from) {
    std::string text;
    const size_t end = std::min(bytes.size(), from + kBytesShown);
    for (size_t i = from; i < end; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += (text.empty() ? "" : " ") + std::string(hex);
    }
    return text.empty() ? "nothing" : text;
}

std::string Address(size_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04zX", address);
    return text;
}

// Compares the first `length` bytes of both; an empty text when they agree.
std::string Differences(const Bytes& flash, const Bytes& expected, size_t length,
                        size_t pageBytes) {
    size_t first = length;
    size_t last = 0;
    size_t count = 0;
    for (size_t i = 0; i < length; ++i) {
        if (flash[i] != expected[i]) {
            first = std::min(first, i);
            last = i;
            ++count;
        }
    }
    if (count == 0) {
        return "";
    }
    const size_t firstPage = first / pageBytes;
    const size_t lastPage = last / pageBytes;
    std::string text = "flash differs at " + Address(first) + " (page " +
                       std::to_string(firstPage) + ", byte " + std::to_string(first % pageBytes) +
                       " of " + std::to_string(pageBytes) + "): expected " +
                       HexBytes(expected, first) + ", found " + HexBytes(flash, first) + "; " +
                       std::to_string(count) + " of " + std::to_string(length) + " bytes differ";
    if (lastPage != firstPage) {
        text += ", the last at " + Address(last) + " (page " + std::to_string(lastPage) + ")";
    }
    return text;
}

// What the flash is to hold: all of it, or the start.
enum class Extent { Whole, Start };

testing::AssertionResult Compare(const Bytes& flash, const Bytes& expected, size_t pageBytes,
                                 Extent extent) {
    std::string text =
        Differences(flash, expected, std::min(flash.size(), expected.size()), pageBytes);
    if (extent == Extent::Whole ? flash.size() != expected.size()
                                : flash.size() < expected.size()) {
        text += (text.empty() ? "" : "; ") + std::string("the flash holds ") +
                std::to_string(flash.size()) + " bytes, " + std::to_string(expected.size()) +
                " expected";
    }
    if (text.empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << text;
}

}  // namespace

testing::AssertionResult FlashStartsWith(const Bytes& flash, const Bytes& image, size_t pageBytes) {
    return Compare(flash, image, pageBytes, Extent::Start);
}

testing::AssertionResult FlashEquals(const Bytes& flash, const Bytes& expected, size_t pageBytes) {
    return Compare(flash, expected, pageBytes, Extent::Whole);
}
