// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cctype>
#include <utility>

#include "image/hex_image.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/scratch_dir.h"

namespace {

std::string ExampleText() {
    return ReadText(test_paths::SourceDir() + "/res/examples/blink_atmega8.hex");
}

// Line and column of `offset` as an editor counts them: LF, CR LF and a lone CR end a line.
std::pair<int, int> LineAndColumn(const std::string& text, size_t offset) {
    int line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        const bool lineEnd = text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n');
        if (lineEnd) {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, static_cast<int>(offset - lineStart) + 1};
}

// Where the record holding `offset` starts: its ':', or the damage itself when that is it.
std::pair<int, int> RecordStart(const std::string& text, size_t offset) {
    const size_t colon = text.rfind(':', offset);
    return LineAndColumn(text, colon == std::string::npos ? offset : colon);
}

char AnotherDigit(char c) {
    return c == '9' ? 'A' : c == 'F' ? '0' : static_cast<char>(c + 1);
}

// Each record's checksum covers every digit of it, so one damaged character either leaves the
// flash as it was (a blank for a line end, a digit's other case) or refuses the file, pointing
// into the damaged record or after it, never before it.
TEST(DamagedHexFile, OneChangedCharacterIsRefusedOrChangesNothing) {
    const std::string original = ExampleText();
    ASSERT_FALSE(original.empty());
    ScratchDir dir;
    ASSERT_TRUE(
        ConvertHexToImage(dir.Write("original.hex", original), 64, dir.Path("good.bin"), nullptr));
    const Bytes goodImage = ReadBytes(dir.Path("good.bin"));

    const std::string endRecord = ":00000001FF";
    const size_t endOfData = original.rfind(endRecord) + endRecord.size();
    for (size_t offset = 0; offset < endOfData; ++offset) {
        const char c = original[offset];
        const bool isDigit = std::isxdigit(static_cast<unsigned char>(c)) != 0;
        std::vector<char> replacements = {'G', ' ', '\n', ':', '\0', '\xFF'};
        if (isDigit) {
            replacements.push_back(AnotherDigit(c));
            replacements.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        for (char replacement : replacements) {
            if (replacement == c) {
                continue;
            }
            std::string damaged = original;
            damaged[offset] = replacement;
            HexError error;
            const bool accepted = ConvertHexToImage(dir.Write("damaged.hex", damaged), 64,
                                                    dir.Path("damaged.bin"), &error);
            const std::string where = "offset " + std::to_string(offset) + " '" + c + "' -> 0x" +
                                      std::to_string(static_cast<unsigned char>(replacement));
            if (accepted) {
                EXPECT_TRUE(ReadBytes(dir.Path("damaged.bin")) == goodImage) << where;
                continue;
            }
            EXPECT_GE(std::make_pair(error.line, error.column), RecordStart(damaged, offset))
                << where << ": " << error.reason;
        }
    }
}

// A transfer or a copy that stopped early: refused where the text stops.
TEST(DamagedHexFile, FileCutBeforeTheEndOfItsEndRecordIsRefused) {
    const std::string original = ExampleText();
    const size_t endOfData = original.rfind(":00000001FF") + 11;
    ScratchDir dir;
    for (size_t length = 0; length < endOfData; ++length) {
        const std::string cut = original.substr(0, length);
        HexError error;
        EXPECT_FALSE(
            ConvertHexToImage(dir.Write("cut.hex", cut), 64, dir.Path("$temp.bin"), &error))
            << length;
        EXPECT_EQ(std::make_pair(error.line, error.column), LineAndColumn(cut, length))
            << length << ": " << error.reason;
    }
    EXPECT_TRUE(ConvertHexToImage(dir.Write("cut.hex", original.substr(0, endOfData)), 64,
                                  dir.Path("$temp.bin"), nullptr));
}

}  // namespace
