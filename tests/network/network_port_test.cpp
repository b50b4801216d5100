// SPDX-License-Identifier: MIT
// Network ports through Debian's ser2net on the loopback address, in front of the virtual
// target's pseudo-terminal: every command over RFC 2217 (the target checks the rate in force
// for every byte, so each rate change the server made shows there), a gang of four stations in
// one run, and what a raw tcp:// port takes and what it refuses before waking anything.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/file_contents.h"
#include "support/flash_compare.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/ser2net_server.h"
#include "support/shared_line.h"
#include "support/tcp_relay.h"
#include "support/virtual_target.h"

namespace {

const std::vector<std::string> kOurs = {"--protocol", "2", "--device", "0x91"};
constexpr size_t kOursPageBytes = 128;    // the ATmega32's
constexpr size_t kDefaultPageBytes = 64;  // the virtual target's default chip, the ATmega8

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 7);
    }
    return bytes;
}

// One virtual target behind one ser2net port.
struct Station {
    explicit Station(std::vector<std::string> targetArgs, bool rfc2217 = true)
        : target(std::move(targetArgs)), server({{target.Device(), rfc2217}}) {}
    VirtualTarget target;
    Ser2netServer server;
};

TEST(NetworkPort, Ser2netIsInstalled) {
    EXPECT_FALSE(Ser2netServer::Program().empty()) << "script/install-deps installs ser2net";
}

// Our bootloader's frames switch the rate after identify: the server must confirm it before
// the check frame goes, or the target would see bytes at the wrong rate.
TEST(NetworkPort, EveryCommandOverRfc2217ToOurBootloader) {
    ScratchDir dir;
    const Bytes image = Pattern(3000);
    const std::string file = dir.Write("app.bin", image);
    Station station(kOurs);
    ASSERT_TRUE(station.server.Ready()) << station.server.Log();
    const std::string port = station.server.Name();
    const std::vector<std::vector<std::string>> commands = {
        {"check"},
        {"upload", file},
        {"verify", file},
        {"read", "--pages", "0-3", "-o", dir.Path("back.bin")},
        {"set-address", "9"},
        {"check", "-a", "9"},
        {"dump", "-a", "9", "-o", dir.Path("debug.bin")},
    };
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(testing::PrintToString(args));
        args.insert(args.end(), {"-P", port, "-q"});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    EXPECT_EQ(station.target.Stop(), 0) << station.target.Stderr();
    EXPECT_TRUE(FlashStartsWith(station.target.Flash(), image, kOursPageBytes));
    EXPECT_EQ(ReadBytes(dir.Path("back.bin")), Bytes(image.begin(), image.begin() + 4 * 128));
    EXPECT_EQ(ReadBytes(dir.Path("debug.bin")), TargetDebugBlock());
    const std::vector<std::string> log = station.target.LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& event) {
        return event.starts_with("rate ") && event.ends_with(" confirmed") &&
               event != "rate 9600 confirmed";
    })) << "the frames went at a switched rate";
}

TEST(NetworkPort, UploadOverRfc2217ToAnyOtherBootloaderAtEveryWakeUpRate) {
    ScratchDir dir;
    const Bytes image = Pattern(1000);
    const std::string file = dir.Write("app.bin", image);
    for (const std::string baud : {"9600", "115200"}) {
        SCOPED_TRACE(baud);
        Station station({"--app-baud", baud});
        ASSERT_TRUE(station.server.Ready()) << station.server.Log();
        const ProcessResult run = Cli({"upload", file, "-b", baud, "-P", station.server.Name()});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, "File upload OK!")) << run.out;
        EXPECT_EQ(station.target.Stop(), 0) << station.target.Stderr();
        EXPECT_TRUE(HasLine(station.target.LogLines(), "wake keyword " + baud));
        EXPECT_TRUE(HasLine(station.target.LogLines(), "jump ack"));
        EXPECT_TRUE(FlashStartsWith(station.target.Flash(), image, kDefaultPageBytes));
    }
}

// -v says what was measured and what the server confirmed. The host is a name that resolves.
TEST(NetworkPort, TheTraceSaysTheRoundTripAndWhatTheServerConfirmed) {
    Station station({"--app-baud", "38400"});
    ASSERT_TRUE(station.server.Ready()) << station.server.Log();
    const ProcessResult run =
        Cli({"check", "-v", "-b", "38400", "-P",
             "rfc2217://localhost:" + std::to_string(station.server.Port())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "connected to 127.0.0.1 port " +
                                      std::to_string(station.server.Port()) + " in "))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "RFC 2217 negotiated in ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "the server's line: 9600 8N1, no flow control")) << run.err;
    EXPECT_TRUE(Contains(run.err, "replies wait ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "the server confirmed 38400 8N1")) << run.err;
    EXPECT_TRUE(Contains(run.err, "the server confirmed 9600 8N1")) << run.err;
}

// A round trip longer than a local line's waits (the check after our bootloader's rate switch
// waits 100 ms) is added to every reply's wait: the switch holds behind 60 ms each way.
TEST(NetworkPort, ARoundTripLongerThanALocalWaitIsWaitedFor) {
    ScratchDir dir;
    const Bytes image = Pattern(1024);
    const std::string file = dir.Write("app.bin", image);
    Station station(kOurs);
    ASSERT_TRUE(station.server.Ready()) << station.server.Log();
    TcpRelay relay(station.server.Port(), std::chrono::milliseconds(60));
    const ProcessResult run =
        Cli({"upload", file, "-P", "rfc2217://127.0.0.1:" + std::to_string(relay.Port())});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(station.target.Stop(), 0) << station.target.Stderr();
    EXPECT_TRUE(HasLine(station.target.LogLines(), "rate 921600 confirmed"));
    EXPECT_TRUE(FlashStartsWith(station.target.Flash(), image, kOursPageBytes));
}

// The server on the IPv6 loopback address, its name in brackets.
TEST(NetworkPort, AnIpv6AddressInBrackets) {
    VirtualTarget target;
    Ser2netServer server({{target.Device(), true, "::1"}});
    ASSERT_TRUE(server.Ready()) << server.Log();
    ASSERT_EQ(server.Name().rfind("rfc2217://[::1]:", 0), 0u);
    const ProcessResult run = Cli({"check", "-q", "-P", server.Name()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
}

// Four stations, each a board behind its own port of one server, in one run: one table.
TEST(NetworkPort, AGangOfFourStationsInOneRun) {
    ScratchDir dir;
    const Bytes image = Pattern(2000);
    const std::string file = dir.Write("app.bin", image);
    std::vector<std::unique_ptr<VirtualTarget>> targets;
    std::vector<Ser2netLine> lines;
    const std::vector<std::pair<std::string, size_t>> chips = {
        {"0x62", 64}, {"0x82", 128}, {"0x91", 128}, {"0x63", 64}};
    for (const auto& chip : chips) {
        targets.push_back(std::make_unique<VirtualTarget>(
            std::vector<std::string>{"--protocol", "2", "--device", chip.first}));
        lines.push_back({targets.back()->Device(), true});
    }
    Ser2netServer server(lines);
    ASSERT_TRUE(server.Ready()) << server.Log();
    std::vector<std::string> args = {"upload", file};
    for (size_t i = 0; i < lines.size(); ++i) {
        args.insert(args.end(), {"-P", server.Name(i)});
    }
    const ProcessResult run = Cli(args);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(LinesOf(run.out).back(), "all 4 targets ok") << run.out;
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_TRUE(Contains(run.out, server.Name(i) + " ")) << run.out;
        EXPECT_EQ(targets[i]->Stop(), 0) << targets[i]->Stderr();
        EXPECT_TRUE(FlashStartsWith(targets[i]->Flash(), image, chips[i].second)) << server.Name(i);
    }
}

// Boards sharing one line behind one network port: one after another, as on a local line.
TEST(NetworkPort, AddressesOnASharedLineBehindOnePort) {
    ScratchDir dir;
    const Bytes image = Pattern(1000);
    const std::string file = dir.Write("app.bin", image);
    VirtualTarget first({"--address", "1"});
    VirtualTarget second({"--address", "2", "--device", "0x91"});
    SharedLine line({first.Device(), second.Device()});
    Ser2netServer server({{line.Device(), true}});
    ASSERT_TRUE(server.Ready()) << server.Log();
    const ProcessResult run = Cli({"upload", file, "-P", server.Name(), "-a", "1-2"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(LinesOf(run.out).back(), "all 2 targets ok") << run.out;
    int address = 1;
    for (VirtualTarget* target : {&first, &second}) {
        EXPECT_EQ(target->Stop(), 0) << target->Stderr();
        EXPECT_TRUE(FlashStartsWith(target->Flash(), image,
                                    target == &first ? kDefaultPageBytes : kOursPageBytes));
        const std::vector<std::string> log = target->LogLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "wake address " + std::to_string(address++) + " 9600");
    }
}

// A raw port carries bytes at the rate its server was given: whatever needs no change of rate
// works, our bootloader's frames staying at 9600.
TEST(NetworkPort, ARawTcpPortRunsWhatNeedsNoRateChange) {
    ScratchDir dir;
    const Bytes image = Pattern(1500);
    const std::string file = dir.Write("app.bin", image);
    Station station(kOurs, false);
    ASSERT_TRUE(station.server.Ready()) << station.server.Log();
    const std::string port = station.server.Name();
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"check"}, {"upload", file}, {"verify", file}}) {
        std::vector<std::string> args = command;
        args.insert(args.end(), {"-P", port, "-q"});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 0) << command.front() << ": " << run.err;
    }
    EXPECT_EQ(station.target.Stop(), 0) << station.target.Stderr();
    EXPECT_TRUE(FlashStartsWith(station.target.Flash(), image, kOursPageBytes));
    for (const std::string& event : station.target.LogLines()) {
        EXPECT_FALSE(event.starts_with("rate ") && event != "rate 9600 again") << event;
    }
}

TEST(NetworkPort, ARawTcpPortRefusesWhatNeedsTheLineChangedBeforeWakingAnything) {
    Station station({}, false);
    ASSERT_TRUE(station.server.Ready()) << station.server.Log();
    const std::string port = station.server.Name();
    const std::string address = port.substr(6);
    const struct {
        std::vector<std::string> args;
        std::string why;
    } cases[] = {
        {{"check", "-b", "19200"}, "-b 19200 needs rfc2217://" + address},
        {{"upload", "fw.bin", "--frame-baud", "115200"},
         "--frame-baud 115200 needs rfc2217://" + address},
        {{"check", "--reset", "dtr"}, "--reset, a pulse on a modem line, needs rfc2217://" + address},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-P", port});
        const ProcessResult run = Cli(args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.err, "zentrik-cli: " + port +
                               " is a raw TCP port, whose line stays at the 9600 8N1 its server "
                               "was given: " +
                               c.why + "\n");
    }
    EXPECT_EQ(station.target.Stop(), 0);
    EXPECT_TRUE(station.target.LogLines().empty()) << "nothing was woken";
}

// ser2net in front of a pseudo-terminal confirms no modem line, since the device has none:
// the pulse fails as on the local pty, before anything is asked of a bootloader.
TEST(NetworkPort, AResetPulseTheServerDoesNotConfirmIsRefusedByName) {
    Station station({});
    ASSERT_TRUE(station.server.Ready()) << station.server.Log();
    const ProcessResult run = Cli({"check", "--reset", "dtr", "-q", "-P", station.server.Name()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "cannot pulse DTR on " + station.server.Name() +
                                      ": the server did not confirm DTR on within 2 s (its device "
                                      "may have no modem lines, as a pseudo-terminal has none)"))
        << run.err;
    EXPECT_EQ(station.target.Stop(), 0);
    for (const std::string& event : station.target.LogLines()) {
        EXPECT_FALSE(event.starts_with("identify")) << event;
    }
}

// --wait-for-reset needs no modem line: the bootloader that answers ends the wait (here the
// wake-up has already done it, so nobody is asked to press reset).
TEST(NetworkPort, WaitForResetOverRfc2217) {
    Station station({});
    ASSERT_TRUE(station.server.Ready()) << station.server.Log();
    const ProcessResult run = Cli({"check", "--wait-for-reset=5", "-P", station.server.Name()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(Contains(run.err, "press reset")) << run.err;
    EXPECT_EQ(station.target.Stop(), 0) << station.target.Stderr();
    EXPECT_TRUE(HasLine(station.target.LogLines(), "jump ack"));
}

// To a bootloader without our tag the host sends what hosts always sent, byte for byte and
// each byte at the same rate, whether the line is local or behind a server (the image holds
// 0xFF, which Telnet doubles on the way and the server undoubles).
TEST(NetworkPort, ATaglessBootloaderGetsByteForByteWhatALocalLineCarries) {
    ScratchDir dir;
    const Bytes image = Pattern(700);
    ASSERT_NE(std::find(image.begin(), image.end(), 0xFF), image.end());
    const std::string file = dir.Write("app.bin", image);
    // The host's bytes on the line, for a port of this kind in front of a target at `baud`.
    const auto carried = [&](const std::string& kind, const std::string& baud) {
        VirtualTarget target({"--app-baud", baud});
        SharedLine line({target.Device()});
        std::unique_ptr<Ser2netServer> server;
        std::string port = line.Device();
        if (kind != "local") {
            server = std::make_unique<Ser2netServer>(
                std::vector<Ser2netLine>{{port, kind == "rfc2217"}});
            EXPECT_TRUE(server->Ready()) << server->Log();
            port = server->Name();
        }
        const ProcessResult run = Cli({"upload", file, "-q", "-b", baud, "-P", port});
        EXPECT_EQ(run.exitCode, 0) << port << ": " << run.err;
        EXPECT_EQ(target.Stop(), 0) << target.Stderr();
        return line.HostTraffic();
    };
    const std::vector<RateSpan> local = carried("local", "19200");
    ASSERT_EQ(local.size(), 2u) << "the wake-up at 19200, the frames at 9600";
    EXPECT_EQ(local[0].baud, 19200u);
    EXPECT_EQ(local[1].baud, 9600u);
    EXPECT_GT(local[1].bytes.size(), image.size());
    EXPECT_EQ(carried("rfc2217", "19200"), local);
    // A raw port carries what needs no change of rate: all at 9600.
    EXPECT_EQ(carried("tcp", "9600"), carried("local", "9600"));
}

}  // namespace
