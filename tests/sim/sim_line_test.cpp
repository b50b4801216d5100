// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host_line.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/virtual_target.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The host's own rule: the debug block ends at the first 500 ms without a byte.
constexpr milliseconds kDebugGap(500);
constexpr double kByteSeconds9600 = 10.0 / 9600;

const Bytes kDebugRequest(std::begin(frame::kDebugRequest), std::end(frame::kDebugRequest));

TEST(TargetLine, DebugRequestGetsTheBlockUnframed) {
    ScratchDir dir;
    const Bytes content = {'d', 'e', 'b', 'u', 'g', 0x01, 0x00, 0xFF};
    const std::string file = dir.Write("block", content);
    const struct {
        const char* name;
        std::vector<std::string> args;
        Bytes block;
    } cases[] = {
        {"default: 4352 bytes of i * 7 + 3", {}, TargetDebugBlock(4352)},
        {"--debug-size 100", {"--debug-size", "100"}, TargetDebugBlock(100)},
        {"--debug-file", {"--debug-file", file}, content},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualTarget target(c.args);
        {
            HostLine wake(target.Device());
            wake.WakeUp(WakeKeyword());
        }
        HostLine line(target.Device());
        line.Write(kDebugRequest);
        EXPECT_EQ(line.Read(SIZE_MAX, kDebugGap), c.block);
        line.Close();
        HostLine jump(target.Device());
        EXPECT_EQ(jump.Exchange(Frame(frame::kJump)), Frame(REPLY_ACK));
        jump.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), "debug " + std::to_string(c.block.size())));
    }
}

TEST(TargetLine, DebugBlockPausesWhereAsked) {
    VirtualTarget target({"--debug-pause-at", "1000", "--debug-pause-ms", "800"});
    HostLine line(target.Device());
    line.WakeUp(WakeKeyword());
    line.Write(kDebugRequest);
    const Bytes before = line.Read(SIZE_MAX, kDebugGap);
    const Clock::time_point quietSince = Clock::now() - kDebugGap;
    const Bytes after = line.Read(SIZE_MAX, milliseconds(2000));
    const Seconds pause = Clock::now() - quietSince;
    const Bytes block = TargetDebugBlock(4352);
    EXPECT_EQ(before, Bytes(block.begin(), block.begin() + 1000));
    EXPECT_EQ(after.size(), 4352u - 1000u);
    EXPECT_GT(pause.count(), 0.7);
    line.Close();
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

// Pacing is checked against the wire's own figures, with generous upper bounds.
TEST(TargetLine, RealTimePacesBothWaysAtTheLineRate) {
    VirtualTarget target({"--real-time", "--page-write-ms", "20", "--debug-size", "960"});
    HostLine line(target.Device());
    line.WakeUp(WakeKeyword());
    ASSERT_EQ(line.IdentifyUntilAnswered(Frame(frame::kIdentify, {0})).size(), 7u);

    Clock::time_point start = Clock::now();
    EXPECT_EQ(line.Exchange(Frame(frame::kWritePage, Page(64, 1))), Frame(REPLY_ACK));
    const double pageSeconds = Seconds(Clock::now() - start).count();
    const double pageWire = (68 + 4) * kByteSeconds9600 + 0.020;
    EXPECT_GT(pageSeconds, pageWire * 0.98);
    EXPECT_LT(pageSeconds, pageWire * 2);

    start = Clock::now();
    line.Write(kDebugRequest);
    EXPECT_EQ(line.Read(960).size(), 960u);
    const double blockSeconds = Seconds(Clock::now() - start).count();
    const double blockWire = (5 + 960) * kByteSeconds9600;
    EXPECT_GT(blockSeconds, blockWire * 0.98);
    EXPECT_LT(blockSeconds, blockWire * 1.5);
    line.Close();
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

// A USB adapter's latency timer holds every reply: ten exchanges take ten latencies at least,
// paced or not.
TEST(TargetLine, ReplyLatencyHoldsEveryReply) {
    constexpr int kLatencyMs = 40;
    constexpr int kExchanges = 10;
    for (const bool realTime : {false, true}) {
        SCOPED_TRACE(realTime ? "--real-time" : "unpaced");
        std::vector<std::string> args = {"--reply-latency", std::to_string(kLatencyMs)};
        if (realTime) {
            args.push_back("--real-time");
        }
        VirtualTarget target(args);
        HostLine line(target.Device());
        line.WakeUp(WakeKeyword());
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kExchanges; ++i) {
            ASSERT_EQ(line.Exchange(Frame(frame::kIdentify, {0}), 7).size(), 7u);
        }
        EXPECT_GE(Clock::now() - start, milliseconds(kLatencyMs * kExchanges));
        line.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

double CpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) {
        fields >> skip;
    }
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(TargetLine, IdleTargetUsesNoProcessorAfterTheHostCloses) {
    for (const bool realTime : {false, true}) {
        SCOPED_TRACE(realTime ? "--real-time" : "unpaced");
        VirtualTarget target(realTime ? std::vector<std::string>{"--real-time"}
                                      : std::vector<std::string>{});
        {
            HostLine line(target.Device());
            line.WakeUp(WakeKeyword());
            EXPECT_EQ(line.IdentifyUntilAnswered(Frame(frame::kIdentify, {0})).size(), 7u);
        }
        const double before = CpuSeconds(target.Pid());
        std::this_thread::sleep_for(milliseconds(1000));
        EXPECT_LT(CpuSeconds(target.Pid()) - before, 0.05);
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

TEST(TargetLine, LinkNamesThePtyWhileItRuns) {
    ScratchDir dir;
    const std::string link = dir.Path("ttyTARGET");
    {
        VirtualTarget target({"--link", link});
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), target.Device());
        HostLine line(link);
        line.WakeUp(WakeKeyword());
        EXPECT_EQ(line.Exchange(Frame(frame::kJump)), Frame(REPLY_ACK));
        line.Close();
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "removed at exit";
}

// 0 when a user without privileges can open `device` now, else the errno of the attempt. Root
// passes over exclusive mode, so as root the attempt runs in a child that gives root up.
int OpenWithoutPrivileges(const std::string& device) {
    if (geteuid() != 0) {
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            close(fd);
        }
        return error;
    }
    const pid_t child = fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(EPERM);
        }
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd < 0 ? errno : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A host that holds the port in exclusive mode until it is killed with SIGKILL.
pid_t StartExclusiveHost(const std::string& device) {
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char held = fd >= 0 && ioctl(fd, TIOCEXCL) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char held = 'n';
    (void)!read(ready[0], &held, 1);
    close(ready[0]);
    return held == 'y' ? child : -1;
}

TEST(TargetLine, AHostKilledHoldingThePortExclusivelyLeavesItFree) {
    VirtualTarget target;
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(target.Device().c_str(), 0666), 0);
    }
    // No probe of the free port first: the target answers a host's close by lifting the mode,
    // and that answer may land just after the next host set it.
    const pid_t host = StartExclusiveHost(target.Device());
    ASSERT_GT(host, 0);
    {
        // Another program that opens and closes the port meanwhile does not free it.
        HostLine peek(target.Device());
    }
    EXPECT_EQ(OpenWithoutPrivileges(target.Device()), EBUSY) << "held while the host lives";

    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    int error = -1;
    while ((error = OpenWithoutPrivileges(target.Device())) != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(error, 0) << std::strerror(error);
    HostLine next(target.Device());
    next.WakeUp(WakeKeyword());
    EXPECT_EQ(next.Exchange(Frame(frame::kJump)), Frame(REPLY_ACK));
    next.Close();
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
}

TEST(TargetLine, UsageErrorsExitWithTwoAndSayWhy) {
    ScratchDir dir;
    const std::string taken = dir.Write("taken", "x");
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--device", "0x100"}, "--device"},
        {{"--device", "ten"}, "--device"},
        {{"--address", "256"}, "--address"},
        {{"--loader-version", "-1"}, "--loader-version"},
        {{"--debug-size", "5", "--debug-file", taken}, "not both"},
        {{"--debug-file", dir.Path("missing")}, "--debug-file"},
        {{"--link", taken}, "--link"},
        {{"--log", dir.Path("no/such/folder/log")}, "--log"},
        {{"--no-such-option"}, "no-such-option"},
        {{"--bad-frame", "ignore"}, "--bad-frame"},
        {{"--line-errors", "1.5"}, "--line-errors"},
        {{"--line-errors", "often"}, "--line-errors"},
        {{"--line-seed", "-3"}, "--line-seed"},
        {{"--stray", "0g"}, "--stray"},
        {{"--stray", "013"}, "--stray"},
        {{"--lose-frames", "2"}, "--lose-frames"},
        {{"--flash-in", dir.Path("missing")}, "--flash-in"},
        {{"--flash-in", dir.Write("too-big", Bytes(8193, 0))}, "8193 bytes, the flash 8192"},
        {{"--bad-page", "one"}, "--bad-page"},
        {{"--chip", "atmega128"}, "no chip 'atmega128'"},
        {{"--chip", "atmega8", "--device", "0x62"}, "--chip sets what --device would"},
        {{"--chip", "atmega16", "--capabilities", "255"}, "--chip sets what --capabilities"},
        {{"--chip", "atmega16", "--flash-in", dir.Write("past-16k", Bytes(16385, 0))},
         "16385 bytes, the flash 16384"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {test_paths::TargetExe()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.front());
        const ProcessResult run = RunProcess(argv, 10);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("/dev/"), std::string::npos) << "no pty was offered";
    }
}

}  // namespace
