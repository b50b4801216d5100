// SPDX-License-Identifier: MIT
// The file layer on each platform (natively, and the Windows build under wine): what it
// refuses to read, how a writer and readers keep each other off, and that neither a new file
// nor a replacement ever destroys what a file held.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform_file.h"
#include "support/bytes.h"
#include "support/file_contents.h"
#include "support/scratch_dir.h"

namespace {

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

const Bytes kOld = {'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'};
const Bytes kNew = {'n', 'e', 'w'};

bool Write(PlatformFile& file, const Bytes& bytes) {
    std::string reason;
    return file.Write(bytes.data(), bytes.size(), reason);
}

TEST(PlatformFile, ReadingRefusesWhatIsNoFileWithTheReason) {
    const ScratchDir dir;
    struct Case {
        std::string path;
        std::string reason;  // "" for the system's own words
    };
    const Case cases[] = {
        {dir.Path("missing.hex"), ""},
        {dir.Path(), "is a folder, not a file"},
        {kNullDevice, "not a regular file"},
    };
    for (const Case& c : cases) {
        PlatformFile file;
        std::string reason;
        EXPECT_FALSE(file.OpenToRead(c.path, reason)) << c.path;
        EXPECT_FALSE(file.IsOpen()) << c.path;
        if (c.reason.empty()) {
            EXPECT_FALSE(reason.empty()) << c.path;
        } else {
            EXPECT_EQ(reason, c.reason) << c.path;
        }
    }
}

TEST(PlatformFile, AWriterAndReadersKeepEachOtherOff) {
    const ScratchDir dir;
    const std::string path = dir.Write("image.bin", kOld);
    std::string reason;

    PlatformFile writer;
    ASSERT_TRUE(writer.OpenToWrite(path, reason)) << reason;
    PlatformFile reader;
    EXPECT_FALSE(reader.OpenToRead(path, reason));
    EXPECT_EQ(reason, "held by another program");
    writer.Close();

    PlatformFile first;
    PlatformFile second;
    ASSERT_TRUE(first.OpenToRead(path, reason)) << reason;
    EXPECT_TRUE(second.OpenToRead(path, reason)) << "readers share the file: " << reason;
    EXPECT_FALSE(writer.OpenToWrite(path, reason));
    EXPECT_EQ(reason, "held by another program");
    first.Close();
    second.Close();
    EXPECT_EQ(ReadBytes(path), kOld) << "a refused writer leaves the contents alone";
}

TEST(PlatformFile, AWriterEmptiesTheFileOnlyWhenAskedAndReadsBackWhatItWrote) {
    const ScratchDir dir;
    const std::string path = dir.Write("debug.bin", kOld);
    std::string reason;
    PlatformFile file;
    ASSERT_TRUE(file.OpenToWrite(path, reason)) << reason;
    EXPECT_EQ(std::filesystem::file_size(path), kOld.size());
    ASSERT_TRUE(file.Truncate(reason)) << reason;
    ASSERT_TRUE(Write(file, kNew));
    ASSERT_TRUE(file.Close(&reason)) << reason;
    EXPECT_EQ(ReadBytes(path), kNew);

    ASSERT_TRUE(file.OpenToRead(path, reason)) << reason;
    uint8_t buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer, reason), static_cast<long>(kNew.size()));
    EXPECT_EQ(Bytes(buffer, buffer + kNew.size()), kNew);
    EXPECT_EQ(file.Read(buffer, sizeof buffer, reason), 0) << "then the end of the file";
}

TEST(PlatformFile, ANewFileNeverTakesTheNameOfAnExistingOne) {
    const ScratchDir dir;
    const std::string taken = dir.Write("taken.part", kOld);
    std::string reason;
    bool exists = false;
    PlatformFile file;
    EXPECT_FALSE(file.CreateNew(taken, exists, reason));
    EXPECT_TRUE(exists);
    EXPECT_EQ(ReadBytes(taken), kOld);

    ASSERT_TRUE(file.CreateNew(dir.Path("fresh.part"), exists, reason)) << reason;
    EXPECT_FALSE(exists);
    ASSERT_TRUE(Write(file, kNew));
    ASSERT_TRUE(file.Close(&reason)) << reason;
    EXPECT_EQ(ReadBytes(dir.Path("fresh.part")), kNew);
}

TEST(PlatformFile, RenameReplacesAnExistingFileInOneStep) {
    const ScratchDir dir;
    const std::string target = dir.Write("$temp.bin", kOld);
    const std::string temporary = dir.Write("$temp.bin.part", kNew);
    std::string reason;
    ASSERT_TRUE(ReplaceByRename(temporary, target, reason)) << reason;
    EXPECT_EQ(ReadBytes(target), kNew);
    EXPECT_FALSE(std::filesystem::exists(temporary));

    EXPECT_FALSE(ReplaceByRename(dir.Path("missing"), target, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReadBytes(target), kNew);
}

}  // namespace
