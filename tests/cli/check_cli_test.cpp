#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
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
    EXPECT_EQ(run.out, "Device: unknown\nBootloader version: ?.??\n");
    EXPECT_EQ(run.err,
              "Bootloader Warning: Error checking target!\n"
              "Bootloader Warning: Jump not acknowledged!\n");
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

// Something that is no serial line stops at the port's own box, with its reason: nothing is
// sent, no further boxes follow.
TEST(CheckCommand, ADeviceThatIsNoSerialLineStopsAtTheFirstError) {
    const ProcessResult run = Cli({"check", "-P", "/dev/null"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "Error: GetCommState Error\n  /dev/null: Inappropriate ioctl for device (not a "
              "serial line)\n");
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
}

}  // namespace
