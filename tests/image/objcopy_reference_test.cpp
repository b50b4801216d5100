// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "image/hex_image.h"
#include "support/file_contents.h"
#include "support/find_on_path.h"
#include "support/hex_records.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

constexpr int kGeneratedFiles = 60;
constexpr size_t kMaxRecords = 80;
constexpr size_t kAddressSpace = 0x10000;

struct GeneratedHex {
    std::string text;
    size_t firstAddress = kAddressSpace;
};

// Records of 1..255 bytes that never overlap, with gaps from none to several pages, written in
// a shuffled order; some files carry the address records a 16-bit file may hold.
GeneratedHex Generate(std::mt19937& random) {
    auto uniform = [&random](size_t low, size_t high) {
        return std::uniform_int_distribution<size_t>(low, high)(random);
    };
    std::vector<std::string> records;
    size_t address = uniform(0, 1) == 0 ? 0 : uniform(0, 0x3000);
    const size_t count = uniform(1, kMaxRecords);
    GeneratedHex hex;
    hex.firstAddress = address;
    while (records.size() < count && address < kAddressSpace) {
        const size_t length = std::min(uniform(1, 255), kAddressSpace - address);
        Bytes data(length);
        for (uint8_t& byte : data) {
            byte = static_cast<uint8_t>(uniform(0, 255));
        }
        records.push_back(DataRecord(static_cast<uint16_t>(address), data));
        address += length;
        switch (uniform(0, 3)) {
            case 0:
                break;
            case 1:
                address += uniform(1, 16);
                break;
            case 2:
                address += uniform(17, 300);
                break;
            default:
                address += uniform(300, 2000);
                break;
        }
    }
    std::shuffle(records.begin(), records.end(), random);
    if (uniform(0, 2) == 0) {
        records.insert(records.begin(), Record(0x04, 0, {0, 0}));
        records.push_back(Record(0x05, 0, {0, 0, 0, 0}));
    }
    const std::string lineEnd = uniform(0, 1) == 0 ? "\n" : "\r\n";
    for (const std::string& record : records) {
        hex.text += record + lineEnd;
    }
    hex.text += EndRecord() + lineEnd;
    return hex;
}

// objcopy's binary starts at the lowest address it was given; the page image starts at 0 and
// ends on a page boundary, erased where nothing was set.
Bytes AsPageImage(const Bytes& objcopyBinary, size_t firstAddress, size_t pageSize) {
    Bytes image(firstAddress, 0xFF);
    image.insert(image.end(), objcopyBinary.begin(), objcopyBinary.end());
    image.resize((image.size() + pageSize - 1) / pageSize * pageSize, 0xFF);
    return image;
}

TEST(HexImageAgainstObjcopy, GeneratedFilesGiveObjcopysFlashInWholePages) {
    const std::string objcopy = FindOnPath("objcopy");
    ASSERT_FALSE(objcopy.empty())
        << "objcopy (binutils) is the reference here: script/install-deps";
    ScratchDir dir;
    std::mt19937 random(20240611);
    for (int file = 0; file < kGeneratedFiles; ++file) {
        const GeneratedHex hex = Generate(random);
        const std::string hexPath = dir.Write("generated.hex", hex.text);
        const std::string referencePath = dir.Path("reference.bin");
        const ProcessResult run = RunProcess(
            {objcopy, "-I", "ihex", "-O", "binary", "--gap-fill", "0xff", hexPath, referencePath});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Bytes reference = ReadBytes(referencePath);
        for (unsigned pageSize : {kSmallPageSize, kLargePageSize}) {
            const std::string imagePath = dir.Path("$temp.bin");
            HexError error;
            ASSERT_TRUE(ConvertHexToImage(hexPath, pageSize, imagePath, &error))
                << "file " << file << ": " << error.reason << " at " << error.line << ":"
                << error.column;
            const Bytes expected = AsPageImage(reference, hex.firstAddress, pageSize);
            const Bytes image = ReadBytes(imagePath);
            ASSERT_EQ(image.size(), expected.size()) << "file " << file << ", page " << pageSize;
            const auto mismatch = std::mismatch(image.begin(), image.end(), expected.begin());
            ASSERT_TRUE(mismatch.first == image.end())
                << "file " << file << ", page " << pageSize << ": first difference at 0x"
                << std::hex << (mismatch.first - image.begin()) << "\n"
                << hex.text;
        }
    }
}

}  // namespace
