// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "ramp.h"
#include "support/file_contents.h"
#include "support/hex_records.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/scratch_dir.h"
#include "support/working_directory.h"

namespace {

const std::string kExampleHex = "/res/examples/blink_atmega8.hex";

ProcessResult Convert(std::vector<std::string> args) {
    args.insert(args.begin(), {test_paths::CliExe(), "convert"});
    return RunProcess(args);
}

TEST(ConvertCommand, WritesTheImageAndCountsItsPages) {
    ScratchDir dir;
    const std::string hexPath = test_paths::SourceDir() + kExampleHex;
    const ProcessResult named = Convert({hexPath, "--page-size", "64", "-o", dir.Path("a.bin")});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(named.out, dir.Path("a.bin") + ": 2 pages, 128 bytes\n");
    EXPECT_EQ(ReadBytes(dir.Path("a.bin")).size(), 128u);

    WorkingDirectory inDir(dir.Path());
    const ProcessResult byDefault = Convert({hexPath, "--page-size", "128"});
    EXPECT_EQ(byDefault.exitCode, 0) << byDefault.err;
    EXPECT_EQ(byDefault.out, "$temp.bin: 1 page, 128 bytes\n");
    EXPECT_EQ(ReadBytes(dir.Path("$temp.bin")), ReadBytes(dir.Path("a.bin")));

    const ProcessResult quiet = Convert({hexPath, "--page-size", "128", "-q"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out, "");
}

// "-" is standard input for the HEX file and standard output for the image, then the count
// goes to stderr; a refusal names stdin as it would name a file.
TEST(ConvertCommand, DashReadsStandardInputAndWritesStandardOutput) {
    ScratchDir dir;
    const std::string hexPath = test_paths::SourceDir() + kExampleHex;
    ASSERT_EQ(Convert({hexPath, "--page-size", "64", "-o", dir.Path("file.bin")}).exitCode, 0);
    const Bytes expected = ReadBytes(dir.Path("file.bin"));
    const auto shell = [&](const std::string& line) { return RunProcess({"/bin/sh", "-c", line}); };
    const std::string cli = "'" + test_paths::CliExe() + "' convert ";
    const ProcessResult both =
        shell(cli + "- --page-size 64 -o - < '" + hexPath + "' > '" + dir.Path("piped.bin") + "'");
    EXPECT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(both.err, "stdout: 2 pages, 128 bytes\n");
    EXPECT_EQ(ReadBytes(dir.Path("piped.bin")), expected);
    const ProcessResult in = shell("cat '" + hexPath + "' | " + cli + "- --page-size 64 -o '" +
                                   dir.Path("in.bin") + "'");
    EXPECT_EQ(in.exitCode, 0) << in.err;
    EXPECT_EQ(ReadBytes(dir.Path("in.bin")), expected);
    const ProcessResult bad = shell("echo ':00000001FE' | " + cli + "- --page-size 64 -o -");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("stdin:1:", 0), 0u) << bad.err;
}

TEST(ConvertCommand, RefusalPointsIntoTheFileAndKeepsTheOldImage) {
    ScratchDir dir;
    const std::string bad = dir.Write("bad.hex", DataRecord(0, Ramp(4)) + "\n:00000001FE\n");
    WriteBytes(dir.Path("$temp.bin"), Ramp(64));
    const ProcessResult run = Convert({bad, "--page-size", "64", "-o", dir.Path("$temp.bin")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, bad + ":2:10: bad checksum: 0xFE, where the record needs 0xFF\n");
    EXPECT_EQ(ReadBytes(dir.Path("$temp.bin")), Ramp(64));

    const ProcessResult missing =
        Convert({dir.Path("none.hex"), "--page-size", "64", "-o", dir.Path("$temp.bin")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, dir.Path("none.hex") + ": No such file or directory\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"$temp.bin", "bad.hex"}));
}

TEST(ConvertCommand, PageSizeIsDecimalWithLeadingZerosAllowed) {
    ScratchDir dir;
    const ProcessResult run = Convert(
        {test_paths::SourceDir() + kExampleHex, "--page-size", "064", "-o", dir.Path("a.bin")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.Path("a.bin")).size(), 128u) << "two pages of 64 bytes";
}

// The output is a regular file or nothing yet: a device stays a device, a link stays a link,
// and the HEX file is never its own output.
TEST(ConvertCommand, OutputIsAlwaysARegularFileAndNeverTheInput) {
    ScratchDir dir;
    const std::string hexText = ReadText(test_paths::SourceDir() + kExampleHex);
    const std::string hex = dir.Write("app.hex", hexText);
    std::filesystem::create_directory(dir.Path("folder"));
    const struct {
        const char* name;
        std::string output;
        std::string err;
    } refusals[] = {
        {"a device", "/dev/null",
         "/dev/null: cannot write the page image: exists and is not a regular file\n"},
        {"a folder", dir.Path("folder"),
         dir.Path("folder") + ": cannot write the page image: is a folder, not a file\n"},
        {"the input itself", hex, hex + ": the page image would overwrite the HEX file itself\n"},
        {"the input through another name", dir.Path(".") + "/app.hex",
         dir.Path(".") + "/app.hex: the page image would overwrite the HEX file itself\n"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        const ProcessResult run = Convert({hex, "--page-size", "64", "-o", c.output});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(ReadText(hex), hexText);
    struct stat null {};
    ASSERT_EQ(stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));

    const std::string target = dir.Write("target.bin", std::string("old"));
    std::filesystem::create_symlink(target, dir.Path("link.bin"));
    const ProcessResult linked = Convert({hex, "--page-size", "64", "-o", dir.Path("link.bin")});
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.bin")));
    EXPECT_EQ(ReadBytes(target).size(), 128u) << "written through the link";
}

// What the output held before: a link that names a file not written yet stays a link, and a
// replaced file keeps who may read it.
TEST(ConvertCommand, OutputKeepsItsLinkAndItsMode) {
    ScratchDir dir;
    const std::string hex = test_paths::SourceDir() + kExampleHex;
    std::filesystem::create_symlink("images/app.bin", dir.Path("link.bin"));
    std::filesystem::create_directory(dir.Path("images"));
    const ProcessResult linked = Convert({hex, "--page-size", "64", "-o", dir.Path("link.bin")});
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.bin")));
    EXPECT_EQ(ReadBytes(dir.Path("images/app.bin")).size(), 128u) << "created through the link";

    const std::string secret = dir.Write("private.bin", std::string("old"));
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const ProcessResult replaced = Convert({hex, "--page-size", "64", "-o", secret});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(ReadBytes(secret).size(), 128u);
    struct stat info {};
    ASSERT_EQ(stat(secret.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"images", "link.bin", "private.bin"}));
}

TEST(ConvertCommand, AFifoIsRefusedAtOnce) {
    ScratchDir dir;
    const std::string fifo = dir.Path("x.hex");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ProcessResult run = Convert({fifo, "--page-size", "64", "-o", dir.Path("out.bin")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, fifo + ": not a regular file\n");
}

TEST(ConvertCommand, UsageErrorsExitWithTwo) {
    ScratchDir dir;
    const std::string hexPath = test_paths::SourceDir() + kExampleHex;
    const std::vector<std::vector<std::string>> usages = {
        {hexPath},
        {hexPath, "--page-size", "32"},
        {hexPath, "--page-size", "sixty-four"},
        {hexPath, "--page-size", "0x40"},
        {hexPath, "--page-size", "100"},
        {"--page-size", "64"},
        {hexPath, "--page-size", "64", "--bogus"},
    };
    WorkingDirectory inDir(dir.Path());
    for (const auto& args : usages) {
        const ProcessResult run = Convert(args);
        EXPECT_EQ(run.exitCode, 2) << args.size() << " args: " << run.err;
        EXPECT_FALSE(run.err.empty());
    }
    EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
