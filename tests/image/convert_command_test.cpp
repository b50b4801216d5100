#include <gtest/gtest.h>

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

TEST(ConvertCommand, RefusalPointsIntoTheFileAndKeepsTheOldImage) {
    ScratchDir dir;
    const std::string bad = dir.Write("bad.hex", DataRecord(0, Ramp(4)) + "\n:00000001FE\n");
    WriteBytes(dir.Path("$temp.bin"), Ramp(64));
    const ProcessResult run = Convert({bad, "--page-size", "64", "-o", dir.Path("$temp.bin")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, bad + ":2:10: checksum is 0xFE, the record needs 0xFF\n");
    EXPECT_EQ(ReadBytes(dir.Path("$temp.bin")), Ramp(64));

    const ProcessResult missing =
        Convert({dir.Path("none.hex"), "--page-size", "64", "-o", dir.Path("$temp.bin")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err.rfind(dir.Path("none.hex") + ": cannot open: ", 0), 0u) << missing.err;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"$temp.bin", "bad.hex"}));
}

TEST(ConvertCommand, UsageErrorsExitWithTwo) {
    ScratchDir dir;
    const std::string hexPath = test_paths::SourceDir() + kExampleHex;
    const std::vector<std::vector<std::string>> usages = {
        {hexPath},
        {hexPath, "--page-size", "32"},
        {hexPath, "--page-size", "sixty-four"},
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
