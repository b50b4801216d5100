// SPDX-License-Identifier: MIT
// The zentrik program itself, run as a user or a desktop would start it: --help and --version
// answer without a display, and where no window can be opened one line says why and points to
// zentrik-cli, instead of Qt's plugin report and an abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

constexpr double kLimitSeconds = 30;
// No X server listens there on a test machine (checked below).
constexpr char kDeadDisplay[] = ":917";

size_t LineCount(const std::string& text) {
    size_t lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// The program with no display of any kind in its environment, and then `display` if given.
ProcessResult RunWithoutDisplay(const std::vector<std::string>& args,
                                const std::string& display = "") {
    std::vector<std::string> argv = {"/usr/bin/env",    "-u", "DISPLAY",        "-u",
                                     "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
    if (!display.empty()) {
        argv.push_back("DISPLAY=" + display);
    }
    argv.push_back(ZENTRIK_DIALOG_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, kLimitSeconds);
}

TEST(DialogProgram, HelpAndVersionAnswerWithoutADisplay) {
    const ProcessResult help = RunWithoutDisplay({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: zentrik [--help | --version]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("zentrik-cli"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const ProcessResult version = RunWithoutDisplay({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "zentrik " ZENTRIK_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST(DialogProgram, WithoutAWindowOneLineSaysWhyAndPointsToTheCommandLine) {
    ASSERT_FALSE(std::filesystem::exists(std::string("/tmp/.X11-unix/X") + (kDeadDisplay + 1)));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string display;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"no display at all", {}, "", 1, "no display to open the window on"},
        {"a display nobody serves", {}, kDeadDisplay, 1, "cannot open the window ("},
        // Qt's own options included: the dialog reads no command line.
        {"an argument", {"-platform", "offscreen"}, "", 2, "'-platform' is not an option"},
        {"a file to open", {"firmware.hex"}, kDeadDisplay, 2, "'firmware.hex' is not an option"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = RunWithoutDisplay(c.args, c.display);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
        EXPECT_EQ(LineCount(run.err), 1u) << c.what << ": " << run.err;
        EXPECT_EQ(run.err.rfind("zentrik: ", 0), 0u) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find("zentrik-cli"), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.what;
    }
}

}  // namespace
