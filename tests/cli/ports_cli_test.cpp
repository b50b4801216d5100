// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>

#include "support/json_value.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "zentrik_version.h"

namespace {

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

// This machine's own devices: whatever they are, the list names real serial devices only.
TEST(PortsCommand, ListsThisMachineWithoutPseudoTerminals) {
    const ProcessResult text = Cli({"ports"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const ProcessResult json = Cli({"ports", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> lines = LinesOf(json.out);
    for (const std::string& line : lines) {
        JsonValue value;
        std::string error;
        ASSERT_TRUE(ParseJson(line, &value, &error)) << line << ": " << error;
        const std::string device = value.Object().at("device").String();
        EXPECT_EQ(device.rfind("/dev/pts/", 0), std::string::npos) << device;
        EXPECT_EQ(device.rfind("/dev/tty", 0), 0u) << device;
        EXPECT_NE(text.out.find(device), std::string::npos) << device;
    }
    if (lines.empty()) {
        EXPECT_EQ(text.err, "no serial devices found\n");
    }
    // With -v each device gets its driver and whether this user may open it, still from the
    // system's description alone (the machine's /dev/ttyS* stay closed).
    const ProcessResult verbose = Cli({"ports", "-v"});
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    const std::vector<std::string> verboseLines = LinesOf(verbose.out);
    const auto count = [&verboseLines](const std::string& prefix) {
        return std::count_if(
            verboseLines.begin(), verboseLines.end(),
            [&prefix](const std::string& line) { return line.starts_with(prefix); });
    };
    EXPECT_EQ(count("  driver: "), static_cast<long>(lines.size())) << verbose.out;
    EXPECT_EQ(count("  access: "), static_cast<long>(lines.size())) << verbose.out;
    EXPECT_EQ(count("  held by: "), static_cast<long>(lines.size())) << verbose.out;
}

TEST(PortsCommand, AnUnknownUsbSerialIsAPortErrorThatNamesIt) {
    const std::string hex = test_paths::SourceDir() + "/res/examples/blink_atmega8.hex";
    const std::vector<std::vector<std::string>> commands = {
        {"check", "-P", "usb:ZENTRIK-NO-SUCH-SERIAL"},
        {"upload", hex, "-P", "usb:ZENTRIK-NO-SUCH-SERIAL"},
        {"dump", "-P", "usb:ZENTRIK-NO-SUCH-SERIAL", "-o", "/dev/null"},
    };
    for (const auto& args : commands) {
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1) << args[0];
        EXPECT_NE(run.err.find("Error accessing com port!"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usb:ZENTRIK-NO-SUCH-SERIAL: no USB serial adapter"),
                  std::string::npos)
            << run.err;
    }
}

TEST(VersionOption, EveryProgramPrintsTheProjectVersion) {
    const std::vector<std::pair<std::string, std::string>> programs = {
        {test_paths::CliExe(), "zentrik-cli"},
        {test_paths::TargetExe(), "zentrik-target"},
    };
    for (const auto& [path, name] : programs) {
        const ProcessResult run = RunProcess({path, "--version"});
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_EQ(run.out, name + " " + kZentrikVersion + "\n");
    }
}

}  // namespace
