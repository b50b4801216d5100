// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "image/hex_image.h"
#include "ramp.h"
#include "support/file_contents.h"
#include "support/hex_records.h"
#include "support/scratch_dir.h"

namespace {

const std::string kImageName = "$temp.bin";

std::string Lines(const std::vector<std::string>& lines, const std::string& lineEnd = "\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line + lineEnd;
    }
    return text;
}

// Records of 16 bytes from 0x0000 to 0x004F, then the end record.
std::vector<std::string> FiveRecords() {
    std::vector<std::string> lines;
    for (uint16_t address = 0; address < 0x50; address += 16) {
        lines.push_back(DataRecord(address, Ramp(16, static_cast<uint8_t>(address))));
    }
    lines.push_back(EndRecord());
    return lines;
}

// The flash a test expects: `length` erased bytes with each run placed at its address.
Bytes Flash(size_t length, const std::vector<std::pair<size_t, Bytes>>& runs = {}) {
    Bytes image(length, 0xFF);
    for (const auto& [address, bytes] : runs) {
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(address));
    }
    return image;
}

std::string WithCharacter(std::string line, size_t column, char c) {
    line[column - 1] = c;
    return line;
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(HexImage, WellFormedFilesGiveTheFlashAsWholePages) {
    const Bytes fiveRecordsData = Ramp(80);
    std::vector<std::string> sixtyFourRecords;
    for (unsigned i = 0; i < 64; ++i) {
        sixtyFourRecords.push_back(
            DataRecord(static_cast<uint16_t>(i * 16), Ramp(16, static_cast<uint8_t>(i * 16))));
    }
    sixtyFourRecords.push_back(EndRecord());

    const struct {
        const char* name;
        std::string text;
        unsigned pageSize;
        Bytes image;
    } cases[] = {
        {"five records, page 64: tail of page 1 erased", Lines(FiveRecords()), 64,
         Flash(128, {{0, fiveRecordsData}})},
        {"five records, page 128: one page", Lines(FiveRecords()), 128,
         Flash(128, {{0, fiveRecordsData}})},
        {"data filling 8 pages exactly: no page after them", Lines(sixtyFourRecords), 128,
         Ramp(1024)},
        {"only an end record, page 64", Lines({EndRecord()}), 64, Flash(64)},
        {"only an end record, page 128", Lines({EndRecord()}), 128, Flash(128)},
        {"count-0 record places nothing",
         Lines({DataRecord(0x0400, {}), DataRecord(0, Ramp(4)), EndRecord()}), 64,
         Flash(64, {{0, Ramp(4)}})},
        {"CR LF line ends", Lines(FiveRecords(), "\r\n"), 64, Flash(128, {{0, fiveRecordsData}})},
        {"CR line ends", Lines(FiveRecords(), "\r"), 64, Flash(128, {{0, fiveRecordsData}})},
        {"blanks, tabs and empty lines between records", Lines(FiveRecords(), " \t\n\n  "), 64,
         Flash(128, {{0, fiveRecordsData}})},
        {"records back to back", Lines(FiveRecords(), ""), 64, Flash(128, {{0, fiveRecordsData}})},
        {"lower-case digits", Lowered(Lines(FiveRecords())), 64,
         Flash(128, {{0, fiveRecordsData}})},
        {"overlap: the later record wins",
         Lines({DataRecord(0, Ramp(16)), DataRecord(8, Bytes(4, 0xAA)), EndRecord()}), 64,
         Flash(64, {{0, Ramp(16)}, {8, Bytes(4, 0xAA)}})},
        {"records out of order land at their addresses",
         Lines({DataRecord(0x40, Ramp(16, 0x40)), DataRecord(0x00, Ramp(16)), EndRecord()}), 64,
         Flash(128, {{0, Ramp(16)}, {0x40, Ramp(16, 0x40)}})},
        {"a skipped page is erased",
         Lines({DataRecord(0x00, Ramp(16)), DataRecord(0x80, Ramp(16, 0x80)), EndRecord()}), 64,
         Flash(192, {{0, Ramp(16)}, {0x80, Ramp(16, 0x80)}})},
        {"data beyond page 0: the pages before it are erased",
         Lines({DataRecord(0x0100, Ramp(4, 7)), EndRecord()}), 64,
         Flash(0x140, {{0x100, Ramp(4, 7)}})},
        {"a record ending at 0xFFFF", Lines({DataRecord(0xFFF0, Ramp(16)), EndRecord()}), 128,
         Flash(0x10000, {{0xFFF0, Ramp(16)}})},
        {"a record of 255 bytes", Lines({DataRecord(0x10, Ramp(255, 1)), EndRecord()}), 128,
         Flash(384, {{0x10, Ramp(255, 1)}})},
        {"zero extended addresses and start addresses carry no data",
         Lines({Record(0x02, 0, {0, 0}), Record(0x04, 0, {0, 0}), Record(0x03, 0, {0, 0, 1, 2}),
                Record(0x05, 0, {1, 2, 3, 4}), DataRecord(0, Ramp(2)), EndRecord()}),
         64, Flash(64, {{0, Ramp(2)}})},
        {"nothing after the end record is read",
         Lines({DataRecord(0, Ramp(2)), Record(0x01, 0, {0x12}), "junk :ZZ", DataRecord(0, {9})}),
         64, Flash(64, {{0, Ramp(2)}})},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string hexPath = dir.Write("in.hex", c.text);
        WriteBytes(dir.Path(kImageName), Bytes(70000, 0x00));
        HexError error;
        ASSERT_TRUE(ConvertHexToImage(hexPath, c.pageSize, dir.Path(kImageName), &error))
            << c.name << ": " << error.reason << " at " << error.line << ":" << error.column;
        const Bytes image = ReadBytes(dir.Path(kImageName));
        EXPECT_EQ(image.size(), c.image.size()) << c.name;
        EXPECT_TRUE(image == c.image) << c.name;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{kImageName, "in.hex"})) << c.name;
    }
}

TEST(HexImage, RefusesMalformedFilesSayingWhereAndLeavesTheOldImage) {
    const std::string good = DataRecord(0x00, Ramp(16));
    const std::string next = DataRecord(0x10, Ramp(16, 16));
    const struct {
        const char* name;
        std::string text;
        int line;
        int column;
        const char* reason;
    } cases[] = {
        {"wrong checksum", Lines({good, WithCharacter(next, 42, '0'), EndRecord()}), 2, 42,
         "bad checksum: 0x"},
        {"wrong checksum on the end record", Lines({good, ":00000001FE"}), 2, 10, "needs 0xFF"},
        {"letter that is not a digit", Lines({WithCharacter(good, 15, 'G'), EndRecord()}), 1, 15,
         "non-hex character 'G' inside a record"},
        {"blank inside a record", Lines({WithCharacter(good, 12, ' '), EndRecord()}), 1, 12,
         "non-hex character ' '"},
        {"control character inside a record", Lines({WithCharacter(good, 3, '\x01'), EndRecord()}),
         1, 3, "non-hex character 0x01"},
        {"line ends inside a record", Lines({good, next.substr(0, 20), EndRecord()}), 2, 21,
         "line ends inside a record"},
        {"file ends inside a record", Lines({good}) + next.substr(0, 20), 2, 21,
         "file ends inside a record"},
        {"file ends inside the end record", Lines({good}) + ":000000", 2, 8,
         "file ends inside a record"},
        {"file ends without an end record", Lines({good, next}), 3, 1, "without an end record"},
        {"empty file", "", 1, 1, "without an end record"},
        {"record running past 0xFFFF", Lines({good, DataRecord(0xFFF8, Ramp(9)), EndRecord()}), 2,
         4, "record of 9 bytes runs past address 0xFFFF"},
        {"unknown record type", Lines({good, Record(0x06, 0, {}), EndRecord()}), 2, 8,
         "unknown record type 0x06"},
        {"extended segment address", Lines({Record(0x02, 0, {0x10, 0x00}), good, EndRecord()}), 1,
         10, "extended segment address 0x1000"},
        {"extended linear address", Lines({good, Record(0x04, 0, {0x00, 0x01}), EndRecord()}), 2,
         10, "extended linear address 0x0001"},
        {"extended address of one byte", Lines({Record(0x04, 0, {0}), EndRecord()}), 1, 2,
         "must hold 2 bytes"},
        {"stray text between records", Lines({good, "x", EndRecord()}), 2, 1,
         "unexpected character 'x'"},
        {"record that lost its colon", Lines({good, next.substr(1), EndRecord()}), 2, 1,
         "unexpected character '1'"},
        {"CR LF ends one line, not two", Lines({good, good, "?", EndRecord()}, "\r\n"), 3, 1,
         "unexpected character '?'"},
    };
    const Bytes oldImage = Ramp(300, 5);
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string hexPath = dir.Write("in.hex", c.text);
        WriteBytes(dir.Path(kImageName), oldImage);
        HexError error;
        EXPECT_FALSE(ConvertHexToImage(hexPath, 64, dir.Path(kImageName), &error)) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name;
        EXPECT_EQ(error.column, c.column) << c.name;
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.name << ": " << error.reason;
        EXPECT_EQ(error.file, hexPath) << c.name;
        EXPECT_TRUE(ReadBytes(dir.Path(kImageName)) == oldImage) << c.name;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{kImageName, "in.hex"})) << c.name;
    }
}

TEST(HexImage, FilesThatCannotBeReadOrWrittenAreNamedInTheError) {
    ScratchDir dir;
    const std::string hexPath = dir.Write("in.hex", Lines({DataRecord(0, Ramp(4)), EndRecord()}));
    std::filesystem::create_directory(dir.Path("folder"));
    const struct {
        const char* name;
        std::string hexPath;
        std::string imagePath;
        std::string blamed;
    } cases[] = {
        {"missing input", dir.Path("missing.hex"), dir.Path(kImageName), dir.Path("missing.hex")},
        {"input is a folder", dir.Path("folder"), dir.Path(kImageName), dir.Path("folder")},
        {"image in a missing folder", hexPath, dir.Path("none/" + kImageName),
         dir.Path("none/" + kImageName)},
        {"image path is a folder", hexPath, dir.Path("folder"), dir.Path("folder")},
    };
    for (const auto& c : cases) {
        HexError error;
        EXPECT_FALSE(ConvertHexToImage(c.hexPath, 64, c.imagePath, &error)) << c.name;
        EXPECT_EQ(error.file, c.blamed) << c.name;
        EXPECT_EQ(error.line, 0) << c.name;
        EXPECT_FALSE(error.reason.empty()) << c.name;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "in.hex"})) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path("folder"))) << c.name;
    }
}

TEST(HexImage, OnlyTheDevicePageSizesAreAccepted) {
    ScratchDir dir;
    const std::string hexPath = dir.Write("in.hex", Lines({EndRecord()}));
    for (unsigned pageSize : {0u, 1u, 32u, 100u, 256u}) {
        HexError error;
        EXPECT_FALSE(ConvertHexToImage(hexPath, pageSize, dir.Path(kImageName), &error))
            << pageSize;
        EXPECT_NE(error.reason.find("64 or 128"), std::string::npos) << error.reason;
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.hex"});
}

TEST(HexImage, TheErrorIsOptional) {
    ScratchDir dir;
    const std::string good = dir.Write("good.hex", Lines({EndRecord()}));
    const std::string bad = dir.Write("bad.hex", ":00000001FE\n");
    EXPECT_TRUE(ConvertHexToImage(good, 128, dir.Path(kImageName), nullptr));
    EXPECT_FALSE(ConvertHexToImage(bad, 128, dir.Path(kImageName), nullptr));
    EXPECT_EQ(ReadBytes(dir.Path(kImageName)), Bytes(128, 0xFF));
}

}  // namespace
