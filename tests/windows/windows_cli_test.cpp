// SPDX-License-Identifier: MIT
// zentrik-cli.exe, the Windows build, end to end: run under wine (through script/wine-run)
// against the virtual target on a pseudo-terminal, with the port given as com1 and
// ZENTRIK_COM1=Z:\dev\pts\N. Each run prints what the Linux program prints for the same run,
// line for line (wine's console writes CR LF), and leaves the same flash, byte for byte.
//
// The Windows build's CTest runs this host program with ZENTRIK_WINDOWS_CLI (the exe),
// ZENTRIK_WINE_RUN and ZENTRIK_WINE_PREFIX set.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/file_contents.h"
#include "support/flash_compare.h"
#include "support/full_line.h"
#include "support/hex_records.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/ser2net_server.h"
#include "support/virtual_target.h"
#include "wine_programs.h"

namespace {

constexpr double kRunLimitSeconds = 60;
constexpr uint8_t kErasedByte = 0xFF;

struct Device {
    const char* code;
    size_t pageSize;
};
constexpr Device kMega8{"0x62", 64};
constexpr Device kMega32{"0x91", 128};

// One program run from `dir` (where relative paths and default outputs go), with com1 mapped
// to `port` the way the program's platform names devices; "" leaves com1 unmapped.
ProcessResult RunFrom(const std::string& dir, const std::string& comOne,
                      const std::vector<std::string>& program, std::vector<std::string> args) {
    if (comOne.empty()) {
        unsetenv("ZENTRIK_COM1");
    } else {
        setenv("ZENTRIK_COM1", comOne.c_str(), 1);
    }
    std::vector<std::string> argv = {"/usr/bin/env", "-C", dir};
    argv.insert(argv.end(), program.begin(), program.end());
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, kRunLimitSeconds);
}

ProcessResult WindowsCli(const std::string& dir, const std::string& device,
                         std::vector<std::string> args) {
    return RunFrom(dir, device.empty() ? "" : WinePath(device),
                   {Setting("ZENTRIK_WINE_RUN"), "--prefix", Setting("ZENTRIK_WINE_PREFIX"),
                    Setting("ZENTRIK_WINDOWS_CLI")},
                   std::move(args));
}

ProcessResult LinuxCli(const std::string& dir, const std::string& device,
                       std::vector<std::string> args) {
    return RunFrom(dir, device, {test_paths::CliExe()}, std::move(args));
}

// A program of wine's own (reg) in the tests' prefix.
ProcessResult WineTool(std::vector<std::string> args) {
    std::vector<std::string> argv = {Setting("ZENTRIK_WINE_RUN"), "--prefix",
                                     Setting("ZENTRIK_WINE_PREFIX")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, kRunLimitSeconds);
}

// The port names wine put in the prefix's map of serial ports ("COM1" for a /dev/ttyS0, which
// wine-run hides behind /dev/null), sorted; none when it made no map.
std::vector<std::string> WinePortNames() {
    const ProcessResult query = WineTool({"reg", "query", "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM"});
    std::vector<std::string> names;
    std::istringstream words(query.exitCode == 0 ? query.out : "");
    for (std::string word; words >> word;) {
        if (word == "REG_SZ" && words >> word) {
            names.push_back(word);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A USB adapter on COM27 written into the prefix's machine keys as Windows describes one (in
// the form `reg import` reads), and taken out again at the end.
constexpr char kAdapterKeys[] = R"([HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]
"\\Device\\ZentrikTest27"="COM27"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\VID_1209&PID_0027\ZT27SERIAL]
"Mfg"="Zentrik test"
"DeviceDesc"="@zentrik.inf,%board%;Board"
"Service"="usbser"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\VID_1209&PID_0027\ZT27SERIAL\Device Parameters]
"PortName"="COM27"
)";
constexpr char kAdapterRemoval[] = R"([HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM]
"\\Device\\ZentrikTest27"=-

[-HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\USB\VID_1209&PID_0027]
)";

class RegisteredAdapter {
public:
    explicit RegisteredAdapter(const ScratchDir& dir) : m_dir(dir) {
        Import("add.reg", kAdapterKeys);
    }
    ~RegisteredAdapter() { Import("remove.reg", kAdapterRemoval); }
    RegisteredAdapter(const RegisteredAdapter&) = delete;
    RegisteredAdapter& operator=(const RegisteredAdapter&) = delete;

private:
    void Import(const std::string& name, const std::string& keys) {
        const std::string file =
            m_dir.Write(name, "Windows Registry Editor Version 5.00\n\n" + keys);
        const ProcessResult run = WineTool({"reg", "import", WinePath(file)});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
    }

    const ScratchDir& m_dir;
};

// What both programs print for the same run against targets started alike.
struct BothRuns {
    ProcessResult windows;
    ProcessResult linux;
};

BothRuns RunBoth(const std::string& dir, const std::vector<std::string>& targetArgs,
                 const std::vector<std::string>& args) {
    BothRuns runs;
    {
        VirtualTarget target(targetArgs);
        runs.linux = LinuxCli(dir, target.Device(), args);
    }
    VirtualTarget target(targetArgs);
    runs.windows = WindowsCli(dir, target.Device(), args);
    return runs;
}

// The line that ends an upload says how long it took, which no two runs share: its bytes stay.
std::vector<std::string> WithoutTimes(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        if (const auto bytes = TransferLineBytes(line)) {
            line = std::to_string(*bytes) + " bytes in (some time)";
        }
    }
    return lines;
}

Bytes Pattern(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 256 + 1);
    }
    return bytes;
}

// The flash an image gives: whole pages, the tail of the last one erased.
Bytes WholePages(Bytes image, size_t pageSize) {
    image.resize((image.size() + pageSize - 1) / pageSize * pageSize, kErasedByte);
    return image;
}

TEST(WindowsCli, CheckWakesTheTargetAtEachRateAndPrintsWhatLinuxPrints) {
    const ScratchDir dir;
    const BothRuns reference = RunBoth(dir.Path(), {}, {"check", "-P", "com1"});
    ASSERT_EQ(reference.linux.exitCode, 0) << reference.linux.err;
    for (const char* baud : {"9600", "19200", "38400", "115200"}) {
        VirtualTarget target({"--app-baud", baud});
        const ProcessResult run =
            WindowsCli(dir.Path(), target.Device(), {"check", "-P", "com1", "-b", baud});
        EXPECT_EQ(run.exitCode, 0) << baud << ": " << run.err;
        EXPECT_EQ(Lines(run.out), Lines(reference.linux.out)) << baud;
        EXPECT_EQ(target.Stop(), 0) << baud << ": " << target.Stderr();
        EXPECT_TRUE(HasLine(target.LogLines(), std::string("wake keyword ") + baud)) << baud;
    }

    // A wake-up at the wrong rate must not pass: the switch really changes the line.
    VirtualTarget target({"--app-baud", "19200"});
    const ProcessResult wrong =
        WindowsCli(dir.Path(), target.Device(), {"check", "-P", "com1", "-b", "9600"});
    EXPECT_EQ(wrong.exitCode, 1);
    target.Stop();
    EXPECT_FALSE(HasLine(target.LogLines(), "wake keyword 9600"));
}

TEST(WindowsCli, UploadsWriteTheFlashByteForByte) {
    struct Case {
        Device device;
        const char* file;
    };
    const Case cases[] = {
        {kMega8, "app.bin"},
        {kMega8, "app.hex"},
        {kMega32, "app.bin"},
        {kMega32, "app.hex"},
    };
    const Bytes program = Pattern(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device.code) + " " + c.file);
        const ScratchDir dir;
        dir.Write("app.bin", program);
        dir.Write("app.hex", HexText(program));
        const std::vector<std::string> targetArgs = {"--device", c.device.code};
        const std::vector<std::string> args = {"upload", c.file, "-P", "com1"};
        VirtualTarget linuxTarget(targetArgs);
        const ProcessResult linux = LinuxCli(dir.Path(), linuxTarget.Device(), args);
        ASSERT_EQ(linux.exitCode, 0) << linux.err;

        VirtualTarget target(targetArgs);
        const ProcessResult run = WindowsCli(dir.Path(), target.Device(), args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(WithoutTimes(Lines(run.out)), WithoutTimes(Lines(linux.out)));
        EXPECT_EQ(Lines(run.err), Lines(linux.err));
        ASSERT_EQ(target.Stop(), 0) << target.Stderr();
        const Bytes expected = WholePages(program, c.device.pageSize);
        EXPECT_TRUE(FlashStartsWith(target.Flash(), expected, c.device.pageSize));
    }
}

TEST(WindowsCli, DumpWritesTheDebugBlockAsItCame) {
    const ScratchDir dir;
    const Bytes block = Pattern(4352);
    const std::vector<std::string> targetArgs = {"--debug-file", dir.Write("block.bin", block)};
    const BothRuns runs = RunBoth(dir.Path(), targetArgs, {"dump", "-P", "com1", "-o", "got.bin"});
    ASSERT_EQ(runs.linux.exitCode, 0) << runs.linux.err;
    EXPECT_EQ(runs.windows.exitCode, 0) << runs.windows.err;
    EXPECT_EQ(Lines(runs.windows.out), Lines(runs.linux.out));
    EXPECT_EQ(ReadBytes(dir.Path("got.bin")), block);
}

// Our bootloader's read-back, at the fastest rate the port under wine takes: the same file as
// on Linux, HEX lines and all.
TEST(WindowsCli, ReadWritesTheFileLinuxWrites) {
    const ScratchDir dir;
    const std::vector<std::string> targetArgs = {
        "--protocol", "2", "--device", "0x91", "--flash-in", dir.Write("flash.bin", Pattern(3000))};
    for (const std::string file : {"got.bin", "got.hex"}) {
        SCOPED_TRACE(file);
        VirtualTarget linuxTarget(targetArgs);
        const ProcessResult linux = LinuxCli(dir.Path(), linuxTarget.Device(),
                                             {"read", "-q", "-P", "com1", "-o", "linux-" + file});
        ASSERT_EQ(linux.exitCode, 0) << linux.err;
        VirtualTarget target(targetArgs);
        const ProcessResult run = WindowsCli(dir.Path(), target.Device(),
                                             {"read", "-q", "-P", "com1", "-o", "windows-" + file});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadBytes(dir.Path("windows-" + file)), ReadBytes(dir.Path("linux-" + file)));
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    }
}

TEST(WindowsCli, ConvertWritesTheSamePagesAsOnLinux) {
    const ScratchDir dir;
    dir.Write("app.hex", HexText(Pattern(1000)));
    const std::vector<std::string> args = {"convert", "app.hex", "--page-size", "128"};
    auto withOutput = [&](const char* name) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"-o", name});
        return all;
    };
    ASSERT_EQ(LinuxCli(dir.Path(), "", withOutput("linux.bin")).exitCode, 0);
    const ProcessResult run = WindowsCli(dir.Path(), "", withOutput("windows.bin"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir.Path("windows.bin")), ReadBytes(dir.Path("linux.bin")));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"app.hex", "linux.bin", "windows.bin"}))
        << "no temporary file is left behind";
}

TEST(WindowsCli, FailuresEndWithTheBoxesLinuxShowsAndExitOne) {
    struct Case {
        std::vector<std::string> targetArgs;
        std::vector<std::string> args;
        std::string alsoOnWindows;  // a line of the Windows run's own
    };
    const Case cases[] = {
        {{"--silent"}, {"check", "-P", "com1"}, ""},
        {{"--nak", "100"}, {"upload", "app.bin", "-P", "com1", "-q"}, ""},
        // Under wine a hang-up shows as silence, then as a write that fails for good.
        {{"--hangup-after", "3"}, {"upload", "app.bin", "-P", "com1", "-q"}, "the port was lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.targetArgs));
        const ScratchDir dir;
        dir.Write("app.bin", Pattern(3000));
        const BothRuns runs = RunBoth(dir.Path(), c.targetArgs, c.args);
        EXPECT_EQ(runs.linux.exitCode, 1);
        EXPECT_EQ(runs.windows.exitCode, 1);
        const std::vector<std::string> linux = Lines(runs.linux.err);
        const std::vector<std::string> windows = Lines(runs.windows.err);
        ASSERT_FALSE(linux.empty());
        ASSERT_FALSE(windows.empty()) << runs.windows.out;
        EXPECT_EQ(windows.front(), linux.front());
        EXPECT_EQ(Lines(runs.windows.out), Lines(runs.linux.out));
        if (!c.alsoOnWindows.empty()) {
            EXPECT_NE(runs.windows.err.find(c.alsoOnWindows), std::string::npos)
                << runs.windows.err;
        }
    }
}

// A line that takes no data: the first write that does not go out ends the check within the
// write limit, with its cause, as on Linux.
TEST(WindowsCli, ALineThatTakesNoDataEndsTheCheckWithItsCause) {
    const ScratchDir dir;
    const FullLine line;
    const ProcessResult run = WindowsCli(dir.Path(), line.Device(), {"check", "-P", "com1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_LT(run.seconds, 15.0) << "the write limit is 2 s, the rest is wine's start";
    EXPECT_NE(run.err.find("write timed out: the line takes no data"), std::string::npos)
        << run.err;
}

// Winsock: the same network names as on Linux, against a ser2net on this machine, directly and
// with com1 mapped to one as the dialog's ports are mapped; a refusal named as on Linux.
TEST(WindowsCli, NetworkPortsGoThroughWinsockToSer2net) {
    const ScratchDir dir;
    const Bytes program = Pattern(2000);
    dir.Write("app.bin", program);
    VirtualTarget target({"--protocol", "2", "--device", kMega32.code});
    Ser2netServer server({{target.Device(), true}});
    ASSERT_TRUE(server.Ready()) << server.Log();
    const std::vector<std::string> cli = {Setting("ZENTRIK_WINE_RUN"), "--prefix",
                                          Setting("ZENTRIK_WINE_PREFIX"),
                                          Setting("ZENTRIK_WINDOWS_CLI")};
    const ProcessResult check = RunFrom(dir.Path(), "", cli, {"check", "-v", "-P", server.Name()});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.err.find("RFC 2217 negotiated in "), std::string::npos) << check.err;
    const ProcessResult upload =
        RunFrom(dir.Path(), server.Name(), cli, {"upload", "app.bin", "-q", "-P", "com1"});
    EXPECT_EQ(upload.exitCode, 0) << upload.err;
    ASSERT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(FlashStartsWith(target.Flash(), program, kMega32.pageSize));

    const std::string nobody = std::to_string(FreeLoopbackPort());
    const ProcessResult refused =
        RunFrom(dir.Path(), "", cli, {"check", "-q", "-P", "rfc2217://127.0.0.1:" + nobody});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("connection refused by 127.0.0.1 port " + nobody +
                               ": nothing listens there"),
              std::string::npos)
        << refused.err;
}

TEST(WindowsCli, PortsListsWhatWineRegistered) {
    const ScratchDir dir;
    const std::vector<std::string> registered = WinePortNames();
    const ProcessResult text = WindowsCli(dir.Path(), "", {"ports"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    std::vector<std::string> listed;
    for (const std::string& line : Lines(text.out)) {
        if (!line.empty() && line.front() != ' ') {
            listed.push_back(line.substr(0, line.find(' ')));
        }
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, registered) << text.out;
    EXPECT_EQ(Lines(text.err), registered.empty()
                                   ? std::vector<std::string>{"no serial devices found"}
                                   : std::vector<std::string>{});

    const ProcessResult json = WindowsCli(dir.Path(), "", {"ports", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> lines = Lines(json.out);
    EXPECT_EQ(lines.size(), registered.size()) << json.out;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("{\"event\":\"port\",\"device\":\"COM", 0), 0u) << line;
    }
}

TEST(WindowsCli, UsbSerialSelectsTheAdapterTheRegistryDescribes) {
    const ScratchDir dir;
    const RegisteredAdapter adapter(dir);
    const ProcessResult ports = WindowsCli(dir.Path(), "", {"ports"});
    EXPECT_EQ(ports.exitCode, 0) << ports.err;
    const std::vector<std::string> lines = Lines(ports.out);
    const auto entry =
        std::find(lines.begin(), lines.end(), "COM27  Zentrik test Board (USB 1209:0027, usbser)");
    ASSERT_NE(entry, lines.end()) << ports.out;
    ASSERT_NE(entry + 1, lines.end());
    EXPECT_EQ(entry[1], "  -P usb:ZT27SERIAL");

    VirtualTarget target;
    setenv("ZENTRIK_COM27", WinePath(target.Device()).c_str(), 1);
    const ProcessResult check = WindowsCli(dir.Path(), "", {"check", "-P", "usb:ZT27SERIAL"});
    const ProcessResult missing = WindowsCli(dir.Path(), "", {"check", "-P", "usb:ZT28SERIAL"});
    unsetenv("ZENTRIK_COM27");
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_TRUE(HasLine(Lines(check.out), "Target check OK!")) << check.out;
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(HasLine(target.LogLines(), "wake keyword 9600"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("usb:ZT28SERIAL: no USB serial adapter has the serial number "
                               "\"ZT28SERIAL\""),
              std::string::npos)
        << missing.err;
}

}  // namespace
