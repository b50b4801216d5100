// SPDX-License-Identifier: MIT
// Any bytes through the ELF reader and the conversion: whatever they hold, the result is an
// image or a refusal with a reason, every segment lies inside the bytes given, and nothing is
// read or written outside them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "image/elf_image.h"
#include "image/elf_reader.h"
#include "image/flash_image.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckProgram(std::string_view contents) {
    ElfProgram program;
    std::string reason;
    if (!ReadElf(contents, program, reason)) {
        Require(!reason.empty());
        return;
    }
    for (const ElfSegment& segment : program.segments) {
        Require(!segment.bytes.empty());
        Require(segment.bytes.data() >= contents.data() &&
                segment.bytes.data() + segment.bytes.size() <= contents.data() + contents.size());
    }
    for (const char c : program.device) {
        Require(c != '\0');
    }
}

void CheckImage(std::string_view contents) {
    auto image = std::make_unique<FlashImage>();
    ElfImageInfo info;
    std::string reason;
    if (!ElfToFlash(contents, *image, info, reason)) {
        Require(!reason.empty());
        return;
    }
    const size_t length = image->ImageLength(128);
    Require(length >= 128 && length % 128 == 0 && length <= FlashImage::kAddressSpace);
    for (const SkippedMemory& skipped : info.skipped) {
        Require(!skipped.memory.empty() && skipped.bytes > 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view contents(reinterpret_cast<const char*>(data), size);
    CheckProgram(contents);
    CheckImage(contents);
    return 0;
}
