// SPDX-License-Identifier: MIT
// The faults of a network line, each with its message and the run's usual exit code, never a
// hang: nothing listening, a name that does not resolve, a server that accepts and never
// negotiates, a connection that breaks in the middle of an upload, a server that refuses a rate.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "link/network/rfc2217.h"
#include "support/file_contents.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/recorded_lines.h"
#include "support/scratch_dir.h"
#include "support/ser2net_server.h"
#include "support/tcp_relay.h"
#include "support/virtual_target.h"

namespace {

ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), test_paths::CliExe());
    return RunProcess(args, 30);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A socket on the loopback address that listens and never accepts: the system completes the
// connection all the same, and then nothing ever answers on it.
class DeafServer {
public:
    DeafServer() : m_fd(ListenOnLoopback(&m_port)) {}
    ~DeafServer() { close(m_fd); }
    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port = 0;
    int m_fd;
};

// An RFC 2217 server of its own, with no board behind it, that confirms every setting as asked
// (the modem lines too) except that its line stays at 9600 whatever rate it is asked for; it
// counts the data bytes that reach it.
class FixedRateServer {
public:
    FixedRateServer() : m_listener(ListenOnLoopback(&m_port)) {
        m_thread = std::thread([this] { Serve(); });
    }
    ~FixedRateServer() {
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    uint16_t Port() const { return m_port; }
    size_t DataBytes() const { return m_dataBytes; }

private:
    void Serve() {
        const int client = accept(m_listener, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        rfc2217::Decoder decoder;
        std::deque<uint8_t> data;
        uint8_t buffer[512];
        ssize_t got = 0;
        while ((got = recv(client, buffer, sizeof buffer, 0)) > 0) {
            decoder.Feed(buffer, static_cast<size_t>(got), data);
            m_dataBytes += data.size();
            data.clear();
            std::vector<uint8_t> out;
            for (rfc2217::PortCommand& command : decoder.commands) {
                if (command.code == rfc2217::kSetBaudRate) {
                    command.value = rfc2217::BaudValue(9600);
                } else if (command.value == std::vector<uint8_t>{rfc2217::kAskCurrent}) {
                    command.value = {command.code == rfc2217::kSetDataSize ? uint8_t{8}
                                                                           : uint8_t{1}};
                }
                rfc2217::AppendCommand(
                    out, static_cast<uint8_t>(command.code + rfc2217::kServerOffset),
                    command.value);
            }
            decoder.commands.clear();
            send(client, out.data(), out.size(), MSG_NOSIGNAL);
        }
        close(client);
    }

    uint16_t m_port = 0;
    int m_listener;
    std::atomic<size_t> m_dataBytes{0};
    std::thread m_thread;
};

TEST(NetworkFault, EachFailureToReachTheServerIsNamedAndEndsInTime) {
    DeafServer deaf;
    const std::string nobody = std::to_string(FreeLoopbackPort());
    const std::string silent = std::to_string(deaf.Port());
    const struct {
        std::string port;
        std::string reason;
    } cases[] = {
        {"rfc2217://127.0.0.1:" + nobody,
         "connection refused by 127.0.0.1 port " + nobody +
             ": nothing listens there (is ser2net running, with this port in its configuration?)"},
        {"tcp://[::1]:" + nobody, "::1 port " + nobody},
        {"rfc2217://no-such-host.invalid:2217",
         "rfc2217://no-such-host.invalid:2217: the name no-such-host.invalid does not resolve ("},
        {"rfc2217://127.0.0.1:" + silent,
         "the server accepted the connection but did not negotiate RFC 2217 within 3 s (a raw TCP "
         "port? then name it tcp://127.0.0.1:" +
             silent + ")"},
        {"rfc2217://::1:2217", "an IPv6 address goes in brackets (rfc2217://[::1]:2217)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const ProcessResult run = Cli({"check", "-q", "-P", c.port});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(Contains(run.err, c.reason)) << run.err;
        EXPECT_LT(run.seconds, 10.0);
    }
}

// The connection breaks after the first pages: the page that went astray is named with the
// break, no 'J' goes, the board stays in its bootloader and takes the next upload once the
// piece of a frame the break left has run out (the bootloader drops it after 200 ms).
TEST(NetworkFault, ALineThatBreaksMidUploadLeavesTheBoardInItsBootloader) {
    ScratchDir dir;
    const std::string file = dir.Write("app.bin", Bytes(4096, 0x3C));
    VirtualTarget target;
    Ser2netServer server({{target.Device(), true}});
    ASSERT_TRUE(server.Ready()) << server.Log();
    TcpRelay relay(server.Port(), std::chrono::milliseconds(0), 1500);
    const std::string port = "rfc2217://127.0.0.1:" + std::to_string(relay.Port());

    const ProcessResult broken = Cli({"upload", file, "-q", "-P", port});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(Contains(broken.err, " was not acknowledged by the bootloader: the target stays in "
                                     "its bootloader; upload again\n  " +
                                         port + ": the network line broke ("))
        << broken.err;
    EXPECT_FALSE(HasLine(target.LogLines(), "jump ack"));

    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const ProcessResult again = Cli({"upload", file, "-q", "-P", port});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(target.Stop(), 0) << target.Stderr();
    EXPECT_TRUE(HasLine(target.LogLines(), "jump ack"));
}

// A reset pulse the server confirms both ways is the pulse done; then only the 'I' frames go.
TEST(NetworkFault, AResetPulseTheServerConfirmsGoesOnToTheFrames) {
    FixedRateServer server;
    const ProcessResult run = Cli(
        {"check", "-v", "--reset", "rts", "-P", "rfc2217://127.0.0.1:" + std::to_string(server.Port())});
    EXPECT_EQ(run.exitCode, 1) << "no board behind the server";
    EXPECT_TRUE(Contains(run.err, "the server confirmed RTS on")) << run.err;
    EXPECT_TRUE(Contains(run.err, "the server confirmed RTS off")) << run.err;
    EXPECT_TRUE(Contains(run.err, " tx 01 49 ")) << run.err;
}

// A read that the break cuts short leaves the file it was to replace as it was, and nothing
// beside it.
TEST(NetworkFault, AReadThatBreaksOffLeavesTheOlderFileAlone) {
    ScratchDir dir;
    const std::string older = dir.Write("flash.bin", std::string("the older copy"));
    VirtualTarget target({"--protocol", "2", "--device", "0x91"});
    Ser2netServer server({{target.Device(), true}});
    ASSERT_TRUE(server.Ready()) << server.Log();
    TcpRelay relay(server.Port(), std::chrono::milliseconds(0), 600);
    const ProcessResult run = Cli({"read", "-q", "-o", older, "-P",
                                   "rfc2217://127.0.0.1:" + std::to_string(relay.Port())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "Flash Error: Error reading Flash!\n  page ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "nothing was saved\n  rfc2217://127.0.0.1:" +
                                      std::to_string(relay.Port()) +
                                      ": the network line broke ("))
        << run.err;
    EXPECT_EQ(ReadText(older), "the older copy");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"flash.bin"});
}

// A rate the server does not take is the port's refusal, before any byte goes at it.
TEST(NetworkFault, AServerThatRefusesARateIsNamedBeforeAnythingIsSent) {
    FixedRateServer server;
    const ProcessResult run =
        Cli({"check", "-b", "19200", "-P", "rfc2217://127.0.0.1:" + std::to_string(server.Port())});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.err, "SetCommState Error\n  rfc2217://127.0.0.1:" +
                                      std::to_string(server.Port()) +
                                      ": the server refused 19200 baud (it confirmed 9600)"))
        << run.err;
    EXPECT_EQ(server.DataBytes(), 0u) << "no wake-up at a rate the line does not have";
}

}  // namespace
