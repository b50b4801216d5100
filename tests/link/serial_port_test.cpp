// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "link/serial_port.h"
#include "support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::vector<uint8_t> kOneByte = {0x55};

class SerialPortOnPty : public ::testing::Test {
protected:
    ~SerialPortOnPty() override { port.Close(); }

    long MsSince(Clock::time_point start) const {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    PtyPair pty;
    CSerialPort port;
};

TEST(SerialPortNames, ComNamesMapToDevices) {
    unsetenv("ZENTRIK_COM3");
    EXPECT_EQ(CSerialPort::ResolvePortName("com1"), "/dev/ttyS0");
    EXPECT_EQ(CSerialPort::ResolvePortName("COM12"), "/dev/ttyS11");
    EXPECT_EQ(CSerialPort::ResolvePortName("com3"), "/dev/ttyS2");
    setenv("ZENTRIK_COM3", "/dev/ttyUSB0", 1);
    EXPECT_EQ(CSerialPort::ResolvePortName("com3"), "/dev/ttyUSB0");
    unsetenv("ZENTRIK_COM3");
    EXPECT_EQ(CSerialPort::ResolvePortName("/dev/pts/7"), "/dev/pts/7");
    EXPECT_EQ(CSerialPort::ResolvePortName("comx"), "comx");
    EXPECT_EQ(CSerialPort::ResolvePortName("com"), "com");
}

TEST_F(SerialPortOnPty, OpenOfAMissingDeviceFailsQuietly) {
    EXPECT_FALSE(port.Open("/dev/zentrik-no-such-port"));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError(), "/dev/zentrik-no-such-port: No such file or directory");
    port.Close();
    port.Close();
}

TEST_F(SerialPortOnPty, SecondOpenOfAHeldPortFails) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    CSerialPort second;
    EXPECT_FALSE(second.Open(pty.SlavePath()));
    EXPECT_NE(second.LastError().find("busy"), std::string::npos);
    port.Close();
    EXPECT_TRUE(second.Open(pty.SlavePath())) << "closing releases the port";
    second.Close();
}

TEST_F(SerialPortOnPty, ConfigureLeavesARawLineWithoutFlowControl) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    for (uint32_t baud : {115200u, 9600u}) {
        ASSERT_TRUE(port.Configure(TargetLine(baud)));
        EXPECT_EQ(port.Baud(), baud);
        termios tio{};
        // A pty master reports the settings of its slave side.
        ASSERT_EQ(tcgetattr(pty.Master(), &tio), 0);
        EXPECT_EQ(cfgetospeed(&tio), baud == 9600 ? B9600 : B115200);
        EXPECT_EQ(cfgetispeed(&tio), baud == 9600 ? B9600 : B115200);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT |
                                 PARMRK | INPCK),
                  0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
        EXPECT_EQ(tio.c_cflag & (CRTSCTS | PARENB | CSTOPB), 0u);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    }
}

// A refused rate is the caller's to act on: the port stays open at the rate it had, and the
// refusal is no cause of a later failure.
TEST_F(SerialPortOnPty, ARefusedBaudRateSaysWhyAndLeavesThePortOpen) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Configure(TargetLine(9600)));
    const PortResult refused = port.Configure(TargetLine(12345));
    EXPECT_EQ(refused.error, PortError::Refused);
    EXPECT_EQ(refused.why, "12345 baud is not supported");
    EXPECT_EQ(refused.reason, pty.SlavePath() + ": 12345 baud is not supported");
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Baud(), 9600u);
    EXPECT_EQ(port.LastError(), "");

    port.Close();
    uint8_t byte = 0xAA;
    const auto start = Clock::now();
    EXPECT_EQ(port.ReadByte(&byte).error, PortError::NotOpen);
    EXPECT_EQ(byte, 0);
    EXPECT_LT(MsSince(start), 100);
    EXPECT_EQ(port.SetReadWait(ReadWait{1000}).error, PortError::NotOpen);
    const PortResult closed = port.Configure(TargetLine(9600));
    EXPECT_EQ(closed.error, PortError::NotOpen);
    EXPECT_EQ(closed.reason, pty.SlavePath() + ": the port is not open");
}

TEST_F(SerialPortOnPty, SomethingThatIsNoSerialLineCannotBeConfigured) {
    const std::string file = std::filesystem::temp_directory_path() / "zentrik-not-a-tty";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_TRUE(port.Open(file));
    const PortResult refused = port.Configure(TargetLine(9600));
    EXPECT_EQ(refused.error, PortError::NoSerialLine);
    EXPECT_EQ(refused.reason, file + ": not a serial line but a regular file");
    EXPECT_EQ(port.LastError(), refused.reason);
    std::filesystem::remove(file);
}

TEST_F(SerialPortOnPty, ComNamesAreShownWithTheirDevice) {
    setenv("ZENTRIK_COM4", "/dev/zentrik-no-such-port", 1);
    EXPECT_FALSE(port.Open("com4"));
    unsetenv("ZENTRIK_COM4");
    EXPECT_EQ(port.LastError(), "com4 (/dev/zentrik-no-such-port): No such file or directory");
}

TEST_F(SerialPortOnPty, OpeningAnOpenPortAgainReleasesTheFirstHandle) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Open(pty.SlavePath())) << "the port's own lock does not block it";
    port.Close();
    CSerialPort other;
    EXPECT_TRUE(other.Open(pty.SlavePath())) << "no handle or lock was left behind";
    other.Close();
}

TEST_F(SerialPortOnPty, ReadWaitsForItsTimeOutOnASilentLine) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Configure(TargetLine(9600)));
    ASSERT_TRUE(port.SetReadWait(ReadWait{1000}));
    uint8_t byte = 0xAA;
    const auto start = Clock::now();
    EXPECT_FALSE(port.ReadByte(&byte));
    const long waited = MsSince(start);
    EXPECT_EQ(byte, 0);
    EXPECT_GE(waited, 950);
    EXPECT_LT(waited, 2500);
}

TEST_F(SerialPortOnPty, DrainTimeOutsReturnAtOnce) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Configure(TargetLine(9600)));
    ASSERT_TRUE(port.SetReadWait(kReadAtOnce));
    const uint8_t sent[] = {0x00, 0x01, 0x0D, 0x11};  // NUL, CR and XON must pass untouched
    ASSERT_EQ(write(pty.Master(), sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
    usleep(20000);

    const auto start = Clock::now();
    for (uint8_t expected : sent) {
        uint8_t byte = 0xAA;
        ASSERT_TRUE(port.ReadByte(&byte));
        EXPECT_EQ(byte, expected);
    }
    uint8_t byte = 0xAA;
    EXPECT_FALSE(port.ReadByte(&byte));
    EXPECT_EQ(byte, 0);
    EXPECT_LT(MsSince(start), 100);
}

TEST_F(SerialPortOnPty, WritesReachTheFarEnd) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Configure(TargetLine(9600)));
    EXPECT_TRUE(port.Write(std::vector<uint8_t>{0x01, 0x0A, 0xFF}));
    // One write, but the far end may still see it in more than one read.
    uint8_t received[3] = {};
    size_t got = 0;
    const auto start = Clock::now();
    while (got < sizeof received && MsSince(start) < 2000) {
        pollfd pfd{pty.Master(), POLLIN, 0};
        if (poll(&pfd, 1, 100) == 1) {
            const ssize_t count = read(pty.Master(), received + got, sizeof received - got);
            ASSERT_GT(count, 0);
            got += static_cast<size_t>(count);
        }
    }
    ASSERT_EQ(got, sizeof received);
    EXPECT_EQ(received[0], 0x01);
    EXPECT_EQ(received[1], 0x0A) << "no newline translation";
    EXPECT_EQ(received[2], 0xFF);
}

TEST_F(SerialPortOnPty, HangUpEndsAReadAtOnce) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Configure(TargetLine(9600)));
    ASSERT_TRUE(port.SetReadWait(ReadWait{1000}));
    EXPECT_FALSE(port.Lost());
    pty.CloseMaster();
    uint8_t byte = 0;
    const auto start = Clock::now();
    EXPECT_FALSE(port.ReadByte(&byte));
    EXPECT_FALSE(port.Write(kOneByte));
    EXPECT_LT(MsSince(start), 200);
    EXPECT_TRUE(port.Lost());
    EXPECT_NE(port.LastError().find(pty.SlavePath() + ": "), std::string::npos);
    EXPECT_NE(port.LastError().find("the port was lost (the adapter was unplugged?)"),
              std::string::npos);
}

// A line that takes no data (a far end that reads nothing): a write gives up at the stall
// limit and says why, or within one wait slice of a stop request.
TEST_F(SerialPortOnPty, AWriteToALineThatTakesNoDataFailsWithItsCause) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Configure(TargetLine(9600)));
    ASSERT_TRUE(port.SetReadWait(ReadWait{1000}));
    const int filler = open(pty.SlavePath().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(filler, 0);
    // The pty moves what it holds on to its far end's buffer in the background: fill until
    // it stays full.
    const std::string chunk(4096, 'x');
    pollfd writable{filler, POLLOUT, 0};
    do {
        while (write(filler, chunk.data(), chunk.size()) > 0) {
        }
    } while (poll(&writable, 1, 300) == 1);
    close(filler);

    auto start = Clock::now();
    EXPECT_FALSE(port.Write(kOneByte));
    EXPECT_GE(MsSince(start), 1900);
    EXPECT_LT(MsSince(start), 6000);
    EXPECT_EQ(port.LastError(), pty.SlavePath() + ": write timed out: the line takes no data");
    EXPECT_FALSE(port.Lost());

    bool stop = false;
    port.SetStopQuery([&stop] { return stop; });
    stop = true;
    start = Clock::now();
    EXPECT_FALSE(port.Write(kOneByte));
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_NE(port.LastError().find("the line takes no data"), std::string::npos);
}

TEST_F(SerialPortOnPty, ATimeOutIsNoFailure) {
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.SetReadWait(kReadAtOnce));
    uint8_t byte = 0;
    EXPECT_FALSE(port.ReadByte(&byte));
    EXPECT_FALSE(port.Lost());
    EXPECT_EQ(port.LastError(), "");
}

}  // namespace
