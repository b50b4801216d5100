#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/paths.h"
#include "support/process.h"
#include "support/virtual_target.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/zentrik-dump-cli-XXXXXX";
        m_path = mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Runs in `dir`, so that the default output lands there.
ProcessResult Cli(const fs::path& dir, std::vector<std::string> args) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    args.insert(args.begin(), test_paths::CliExe());
    ProcessResult result = RunProcess(args);
    fs::current_path(previous);
    return result;
}

Bytes Block(size_t size) {
    Bytes block(size);
    for (size_t i = 0; i < size; ++i) {
        block[i] = static_cast<uint8_t>(i * 131 + 17);
    }
    return block;
}

TEST(DumpCommand, WritesTheBlockToDebugBinAndStartsTheApplication) {
    TempDir dir;
    const Bytes block = Block(4352);
    WriteFile(dir.Path() / "block.bin", block);
    VirtualTarget target({"--debug-file", (dir.Path() / "block.bin").string()});

    const ProcessResult run = Cli(dir.Path(), {"dump", "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.Path() / "debug.bin"), block);
    // Not a terminal: a line for each new position of the bar.
    EXPECT_EQ(run.out.rfind("Downloading debug info...\n1 %\n2 %\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n100 %\nDebug file created!\n4352 bytes in debug.bin\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");

    target.Stop();
    const std::vector<std::string> log = target.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "debug 4352"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "jump ack"), log.end());
}

TEST(DumpCommand, FailuresExitWithOne) {
    const struct {
        const char* name;
        std::vector<std::string> targetArgs;
        std::vector<std::string> dumpArgs;  // after "dump -P <device>"
        std::string err;                    // must appear on stderr
        std::string out;                    // stdout, exactly
    } cases[] = {
        {"a silent target",
         {"--silent"},
         {},
         "Failed to receive debug info!\nBootloader Warning: Jump not acknowledged!\n",
         "Downloading debug info...\n"},
        {"an output in a missing folder",
         {},
         {"-o", "no/such/folder/out.bin"},
         "Error opening debug file!\n  no/such/folder/out.bin: No such file or directory\n",
         ""},
        {"an output that cannot grow",
         {},
         {"-o", "/dev/full", "-q"},
         "File Error: Error writing debug file!\n/dev/full: No space left on device\n",
         ""},
        {"the application refuses the jump",
         {"--nak-jump"},
         {"-q"},
         "Bootloader Warning: Jump not acknowledged!\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        VirtualTarget target(c.targetArgs);
        std::vector<std::string> args = {"dump", "-P", target.Device()};
        args.insert(args.end(), c.dumpArgs.begin(), c.dumpArgs.end());

        const ProcessResult run = Cli(dir.Path(), args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(DumpCommand, AMissingPortIsNeitherWokenNorJumped) {
    TempDir dir;
    const ProcessResult run = Cli(dir.Path(), {"dump", "-P", "/dev/zentrik-no-such-port"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "Com Port Error: Error accessing com port!\n"
              "  /dev/zentrik-no-such-port: No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "debug.bin"));
}

TEST(DumpCommand, UsageErrorsExitWithTwo) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"dump", "-o"},
        {"dump", "-a", "256"},
        {"dump", "-b", "1234"},
        {"dump", "extra"},
    };
    for (const auto& args : cases) {
        const ProcessResult run = Cli(dir.Path(), args);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
        EXPECT_FALSE(run.err.empty()) << testing::PrintToString(args);
    }
    EXPECT_EQ(Cli(dir.Path(), {"dump", "--help"}).exitCode, 0);
}

}  // namespace
