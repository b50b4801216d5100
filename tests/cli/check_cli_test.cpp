// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/child_process.h"
#include "support/full_line.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

TEST(CheckCommand, PrintsTheLabelsAndTheResult) {
    VirtualTarget target;
    const ProcessResult run = Cli({"check", "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Device: mega8\nBootloader version: 1.02\nTarget check OK!\n");
    EXPECT_EQ(run.err, "");
}

// The protocol the bootloader speaks: -v says it in the trace and --json in `identified`;
// only a bootloader that sends the tag is taken for more than the plain frames.
TEST(CheckCommand, VerboseAndJsonSayTheProtocolLevel) {
    const struct {
        std::vector<std::string> targetArgs;
        const char* traceLine;
        double level;
    } cases[] = {
        {{}, "protocol 1: no tag in the answer to 'I'", 1},
        {{"--protocol", "2", "--device", "0x91"},
         "protocol 2: W C B erase ahead R A, application section 30720 bytes, up to 921600 baud",
         2},
        {{"--protocol", "2", "--device", "0x62", "--fastest-rate", "115200"},
         "protocol 2: W C B erase ahead R A, application section 6144 bytes, up to 115200 baud",
         2},
    };
    for (const auto& c : cases) {
        VirtualTarget target(c.targetArgs);
        const ProcessResult verbose = Cli({"check", "-v", "-P", target.Device()});
        EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
        EXPECT_NE(verbose.err.find(c.traceLine), std::string::npos) << verbose.err;
        const ProcessResult json = Cli({"check", "--json", "-P", target.Device()});
        EXPECT_EQ(json.exitCode, 0) << json.err;
        const std::string key = "\"protocol_level\":" + std::to_string(int(c.level));
        EXPECT_NE(json.out.find(key), std::string::npos) << json.out;
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

// Without -P the port comes from ZENTRIK_PORT (a -P still wins over it), for every command
// that talks to a target.
TEST(CheckCommand, ZentrikPortNamesThePortWhenNoneIsGiven) {
    VirtualTarget target;
    ASSERT_EQ(setenv("ZENTRIK_PORT", target.Device().c_str(), 1), 0);
    const ProcessResult check = Cli({"check"});
    ScratchDir dir;
    const ProcessResult dump = Cli({"dump", "-q", "-o", dir.Path("debug.bin")});
    const ProcessResult named = Cli({"check", "-P", "/dev/zentrik-no-such-port"});
    unsetenv("ZENTRIK_PORT");
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "Device: mega8\nBootloader version: 1.02\nTarget check OK!\n");
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_NE(named.err.find("/dev/zentrik-no-such-port"), std::string::npos) << named.err;
}

TEST(CheckCommand, QuietPrintsNothingOnSuccess) {
    VirtualTarget target;
    const ProcessResult run = Cli({"check", "-q", "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(CheckCommand, SilentLineFailsWithinSevenSeconds) {
    VirtualTarget target({"--silent"});
    const ProcessResult run = Cli({"check", "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_LT(run.seconds, 7.5);
    EXPECT_EQ(run.out, "") << "no labels of an unknown device";
    EXPECT_EQ(run.err,
              "Bootloader Warning: Error checking target!\n"
              "  nothing answered: check the wake-up rate (9600 baud), the address (0, the plain "
              "wake-up), the cable and the target's power\n"
              "  the application on the target must take the wake-up; otherwise run it again "
              "with --wait-for-reset and press the target's reset when it says so, or with "
              "--reset dtr (or --reset rts) where that line drives its reset\n");
}

// After an upload that broke off, the bootloader answers and refuses to start what is not
// there: the check says that once, and no "Target check OK!" comes before it.
TEST(CheckCommand, AfterABrokenUploadSaysOnceWhatIsTrue) {
    VirtualTarget target({"--no-application"});
    const ProcessResult run = Cli({"check", "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Device: mega8\nBootloader version: 1.02\n");
    EXPECT_EQ(run.err,
              "Bootloader Warning: Jump not acknowledged!\n"
              "  the bootloader answers, but it did not start the application: there is none, or "
              "an upload did not finish (the board then stays in its bootloader); upload the "
              "image again\n");
}

// The first byte that does not go out ends the run with its cause: no further byte waits out
// the write limit, and the cause reaches stderr and the JSON result.
TEST(CheckCommand, ALineThatTakesNoDataEndsWithinSecondsAndSaysWhy) {
    ScratchDir dir;
    const std::string image = dir.Write("app.bin", Bytes(300, 0x5A));
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check"}, std::vector<std::string>{"upload", image}}) {
        SCOPED_TRACE(command[0]);
        const FullLine line;
        std::vector<std::string> args = command;
        args.insert(args.end(), {"-P", line.Device(), "--json"});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_LT(run.seconds, 6.0) << "the write limit is 2 s";
        const std::string cause = line.Device() + ": write timed out: the line takes no data";
        EXPECT_NE(run.err.find("\n  " + cause + "\n"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("\"detail\":\"" + cause + "\""), std::string::npos) << run.out;
    }
}

// Ctrl-C ends a write that waits for such a line at once, not at the write limit.
TEST(CheckCommand, CtrlCEndsAWaitForALineThatTakesNoData) {
    ScratchDir dir;
    const FullLine line;
    pid_t cli = -1;
    ASSERT_EQ(SpawnProcess({test_paths::CliExe(), "check", "-P", line.Device()}, dir.Path("out"),
                           dir.Path("err"), &cli),
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto interrupted = std::chrono::steady_clock::now();
    kill(cli, SIGINT);
    const std::optional<int> status = WaitForExit(cli, std::chrono::seconds(10));
    ASSERT_TRUE(status);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count(),
              1.0);
    EXPECT_EQ(ExitCodeOf(*status), 130);
}

TEST(CheckCommand, PortErrorsSayWhatToDo) {
    const ProcessResult missing = Cli({"check", "-P", "/dev/zentrik-no-such-port"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Com Port Error: Error accessing com port!"), std::string::npos);
    EXPECT_NE(missing.err.find("/dev/zentrik-no-such-port: No such file or directory"),
              std::string::npos);

    VirtualTarget target;
    const int holder = open(target.Device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const ProcessResult busy = Cli({"check", "-P", target.Device()});
    close(holder);
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.err.find("port busy"), std::string::npos) << busy.err;
}

// Addresses are decimal however they are written: "010" is target 10, never target 8.
TEST(CheckCommand, AddressesAreDecimal) {
    const struct {
        const char* typed;
        const char* address;
    } cases[] = {{"010", "10"}, {"7", "7"}, {"0255", "255"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        VirtualTarget target({"--address", c.address});
        const ProcessResult run = Cli({"check", "-a", c.typed, "-P", target.Device()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), std::string("wake address ") + c.address + " 9600"))
            << testing::PrintToString(target.LogLines());
    }
}

// Something that is no serial line stops at the port's own box, whose first line says so:
// nothing is sent, no further boxes follow, and the JSON result names the cause.
TEST(CheckCommand, ADeviceThatIsNoSerialLineStopsAtTheFirstError) {
    ScratchDir dir;
    const std::string file = dir.Write("not-a-port", Bytes(4, 0));
    const struct {
        std::string port;
        std::string cause;
    } cases[] = {
        {"/dev/null", "/dev/null: not a serial line"},
        {file, file + ": not a serial line but a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const ProcessResult run = Cli({"check", "-P", c.port});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Error: " + c.cause + "\n");
        const ProcessResult json = Cli({"check", "--json", "-P", c.port});
        EXPECT_NE(json.out.find("\"problem\":\"" + c.cause + "\""), std::string::npos) << json.out;
    }
}

// The target going away mid-run is said to be the port, not the bootloader.
TEST(CheckCommand, ALostPortIsNamedAsSuch) {
    VirtualTarget target({"--hangup-after", "1"});
    const ProcessResult run = Cli({"check", "-P", target.Device()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(target.Device() + ": the line hung up: the port was lost (the adapter "
                                             "was unplugged?)"),
              std::string::npos)
        << run.err;
}

TEST(CheckCommand, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"check", "-b", "1234"},
        {"check", "-a", "256"},
        {"check", "-a", "twelve"},
        {"check", "-a", "0x10"},
        {"check", "-a", "-1"},
        {"check", "--no-such-option"},
    };
    for (const auto& args : cases) {
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
        EXPECT_FALSE(run.err.empty()) << testing::PrintToString(args);
    }
    EXPECT_EQ(Cli({"check", "--help"}).exitCode, 0);
    // The texts that say what to type instead.
    const ProcessResult unknown = Cli({"flash", "-P", "/dev/null"});
    EXPECT_EQ(unknown.err.rfind("zentrik-cli: no command flash: the commands are check, ", 0), 0u)
        << unknown.err;
    const ProcessResult help = Cli({"convert", "--help"});
    EXPECT_NE(help.out.find("(decimal, 64 or 128)"), std::string::npos) << help.out;
}

// The help names the program as users type it, and each option with the words that it takes,
// not the parser's own notes on them (a type, a set of values in hash order).
TEST(CheckCommand, HelpSaysWhatToTypeInTheUsersWords) {
    for (const std::string command : {"check", "upload", "dump", "read", "verify", "set-address",
                                      "convert", "ports"}) {
        SCOPED_TRACE(command);
        const ProcessResult help = Cli({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find("\nUsage: zentrik-cli " + command + " [OPTIONS]"),
                  std::string::npos)
            << help.out;
        for (const char* artefact : {":{", "DEVICE:", " TEXT", " UINT"}) {
            EXPECT_EQ(help.out.find(artefact), std::string::npos) << artefact << "\n" << help.out;
        }
    }
    const std::string upload = Cli({"upload", "--help"}).out;
    for (const char* option :
         {"-P,--port PORT ", "-b,--baud WAKE_BAUD=9600 ", "--reset dtr|rts ", "--expect DEVICE ",
          "9600, 19200, 38400, 57600, 115200, 230400, 460800 or 921600"}) {
        EXPECT_NE(upload.find(option), std::string::npos) << option << "\n" << upload;
    }
}

}  // namespace
