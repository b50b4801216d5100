// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <map>

#include "cli/debug_block.h"
#include "cli/port_argument.h"
#include "cli/progress.h"
#include "cli/target_list.h"
#include "cli/trace.h"
#include "support/bytes.h"

namespace {

TEST(AddressList, TakesDecimalNumbersAndRangesInTheOrderGiven) {
    struct Case {
        std::string text;
        std::vector<uint8_t> addresses;  // empty: refused
        std::string inError;
    };
    const std::vector<Case> cases = {
        {"0", {0}, ""},
        {"5", {5}, ""},
        {"007", {7}, ""},
        {"0000000000255", {255}, ""},
        {"255", {255}, ""},
        {"1-8,12", {1, 2, 3, 4, 5, 6, 7, 8, 12}, ""},
        {"12,1-3", {12, 1, 2, 3}, ""},
        {"4-4", {4}, ""},
        {"256", {}, "not an address"},
        {"0x10", {}, "'0x10' is not an address"},
        {"-3", {}, "not an address"},
        {"3-", {}, "not an address"},
        {"8-1", {}, "not an address"},
        {"1,,2", {}, "not an address"},
        {"1, 2", {}, "' 2' in '1, 2' is not an address"},
        {"", {}, "not an address"},
        {"1-3,2", {}, "address 2 is given twice"},
        {"0,1", {}, "address 0 wakes every target"},
        {"0-2", {}, "address 0 wakes every target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> addresses;
        std::string error;
        const bool parsed = ParseAddressList(c.text, &addresses, &error);
        EXPECT_EQ(parsed, !c.addresses.empty());
        if (parsed) {
            EXPECT_EQ(addresses, c.addresses);
        } else {
            EXPECT_NE(error.find(c.inError), std::string::npos) << error;
        }
    }
}

TEST(TargetList, EachPortWithEachAddressAndNoPortTwice) {
    std::vector<Target> targets;
    std::string error;
    ASSERT_TRUE(ListTargets({"/dev/a", "usb:X"}, {1, 2}, &targets, &error));
    std::vector<std::string> labels;
    for (const Target& target : targets) {
        labels.push_back(target.Label());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"/dev/a @1", "/dev/a @2", "usb:X @1", "usb:X @2"}));
    ASSERT_TRUE(ListTargets({"com1"}, {0}, &targets, &error));
    EXPECT_EQ(targets.at(0).Label(), "com1");
    EXPECT_FALSE(ListTargets({"/dev/a", "/dev/b", "/dev/a"}, {0}, &targets, &error));
    EXPECT_NE(error.find("/dev/a is given twice"), std::string::npos) << error;
}

TEST(DefaultPort, TheVariableElseTheOneUsbAdapterElseAListNeverCom1) {
    const auto port = [](const std::string& path, bool usb, const std::string& product = "") {
        SerialPortInfo info;
        info.devicePath = path;
        info.usb = usb;
        info.product = product;
        return info;
    };
    const SerialPortInfo uart = port("/dev/ttyS0", false);
    const SerialPortInfo ftdi = port("/dev/ttyUSB0", true, "FT232R USB UART");
    const SerialPortInfo arduino = port("/dev/ttyACM0", true);
    const struct {
        const char* name;
        const char* variable;
        std::vector<SerialPortInfo> ports;
        std::string port;    // "": a usage error
        std::string notice;  // or the error, in part
    } cases[] = {
        {"the variable", "/dev/ttyUSB7", {uart, ftdi}, "/dev/ttyUSB7", ""},
        {"the variable, even com1", "com1", {ftdi}, "com1", ""},
        {"one adapter beside a UART",
         "",
         {uart, ftdi},
         "/dev/ttyUSB0",
         "no -P given: /dev/ttyUSB0, the one USB serial adapter (FT232R USB UART)"},
        {"one adapter without a product",
         nullptr,
         {arduino},
         "/dev/ttyACM0",
         "/dev/ttyACM0, the one USB serial adapter"},
        {"a UART alone",
         nullptr,
         {uart},
         "",
         "no port given and no USB serial adapter is present: name one with -P PORT or "
         "ZENTRIK_PORT (serial ports: /dev/ttyS0)"},
        {"two adapters",
         nullptr,
         {uart, arduino, ftdi},
         "",
         "2 USB serial adapters are present: name one with -P PORT or ZENTRIK_PORT (serial "
         "ports: /dev/ttyS0, /dev/ttyACM0, /dev/ttyUSB0 (FT232R USB UART))"},
        {"nothing at all", nullptr, {}, "", "(serial ports: none found)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DefaultPort chosen = ChooseDefaultPort(c.variable, c.ports);
        EXPECT_EQ(chosen.port, c.port);
        const std::string& said = c.port.empty() ? chosen.error : chosen.notice;
        EXPECT_NE(said.find(c.notice), std::string::npos) << said;
        EXPECT_EQ(chosen.port.empty(), !chosen.error.empty());
    }
}

TEST(TargetList, TwoNamesForOneDeviceAreRefusedNamingBoth) {
    const std::map<std::string, std::string> devices = {{"com1", "/dev/ttyS0"},
                                                        {"/dev/ttyS0", "/dev/ttyS0"},
                                                        {"/dev/serial/by-id/x", "/dev/ttyUSB0"},
                                                        {"usb:A1", "/dev/ttyUSB0"},
                                                        {"usb:gone", ""},
                                                        {"usb:lost", ""},
                                                        {"/dev/ttyS1", "/dev/ttyS1"}};
    const DeviceOfPort deviceOf = [&devices](const std::string& port) { return devices.at(port); };
    const struct {
        std::vector<std::string> ports;
        std::string error;
    } cases[] = {
        {{"com1", "/dev/ttyS1"}, ""},
        {{"usb:gone", "usb:lost"}, ""},  // each fails on its own when its turn comes
        {{"com1", "/dev/ttyS1", "/dev/ttyS0"},
         "-P com1 and -P /dev/ttyS0 name the same port, /dev/ttyS0: give it once"},
        {{"/dev/serial/by-id/x", "usb:A1"},
         "-P /dev/serial/by-id/x and -P usb:A1 name the same port, /dev/ttyUSB0: give it once"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(RefusePortAliases(c.ports, deviceOf, &error), c.error.empty()) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(BarLine, FitsEveryWidthWithoutReachingTheLastColumn) {
    const BarFields fields{0.5, "64/128 pages", " 50 %", "   868 B/s", "0:09 left"};
    struct Case {
        size_t width;
        std::vector<std::string> shown;
        std::vector<std::string> dropped;
    };
    const std::vector<Case> cases = {
        {200, {"[###############---------------]", "64/128 pages", "868 B/s", "0:09 left"}, {}},
        {80, {"64/128 pages", "868 B/s", "0:09 left"}, {}},
        {50, {"[#", "64/128 pages"}, {}},
        {40, {"[#", "50 %"}, {"left"}},
        {25, {"[#", "50 %"}, {"left", "B/s", "pages"}},
        {12, {"50 %"}, {"["}},
        {1, {}, {"["}},
    };
    for (const std::string prefix : {"", "/dev/ttyUSB0 @3  mega32  "}) {
        for (const Case& c : cases) {
            const size_t width = c.width + prefix.size();
            SCOPED_TRACE(prefix + std::to_string(width));
            const std::string line = FitBarLine(prefix, fields, "", width);
            EXPECT_LT(line.size(), width) << line;
            EXPECT_EQ(line.rfind(prefix.substr(0, width - 1), 0), 0u) << line;
            for (const std::string& part : c.shown) {
                EXPECT_NE(line.find(part), std::string::npos) << line;
            }
            for (const std::string& part : c.dropped) {
                EXPECT_EQ(line.find(part), std::string::npos) << line;
            }
        }
    }
}

// The trace of one exchange, as a bootloader's author reads it.
TEST(FrameTrace, OneLineAFrameAndTheRestOnlyWhenAskedFor) {
    const auto trace = [](int level) {
        std::vector<std::string> lines;
        double time = 0;
        FrameTrace frames(
            level, [&lines](const std::string& line) { lines.push_back(line); },
            [&time] { return time += 0.001; });
        frames.Note("line 9600 8N1");
        for (const uint8_t byte : Bytes{0x1B, 'u', '0', '0', '7'}) {
            frames.Sent(byte);
        }
        frames.Note("line 9600 8N1");
        for (const uint8_t byte : Bytes{0x01, 'I', 0x01, 0x00, 0x4A}) {
            frames.Sent(byte);
        }
        // Noise, then the reply in two halves, then a time-out.
        for (const uint8_t byte : Bytes{0x55, 0x01, 0x69, 0x03, 0x62}) {
            frames.Received(byte);
        }
        for (const uint8_t byte : Bytes{0x66, 0x00, 0xD4}) {
            frames.Received(byte);
        }
        frames.ReadTimedOut(1000);
        frames.Flush();
        return lines;
    };
    EXPECT_EQ(trace(1), (std::vector<std::string>{
                            "   0.001 tx 01 49 01 00 4a  I",
                            "   0.002 rx 55",
                            "   0.003 rx 01 69 03 62 66 00 d4  i",
                        }));
    EXPECT_EQ(trace(2), (std::vector<std::string>{
                            "   0.001 line 9600 8N1",
                            "   0.002 tx 1b 75 30 30 37  wake-up",
                            "   0.003 line 9600 8N1",
                            "   0.004 tx 01 49 01 00 4a  I",
                            "   0.005 rx 55",
                            "   0.006 rx 01 69 03 62 66 00 d4  i",
                            "   0.007 rx time-out after 1000 ms",
                        }));
}

// Sixteen bytes a line; a run of lines like the one before is one "*", and the last line is
// always shown, so the listing's length can be read off it.
TEST(HexListing, RepeatedLinesBecomeOneStarAndTheLastLineStays) {
    Bytes bytes(70, 0xFF);
    bytes[1] = 0x00;
    EXPECT_EQ(HexListing(bytes),
              "0000  ff 00 ff ff ff ff ff ff ff ff ff ff ff ff ff ff\n"
              "0010  ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff\n"
              "*\n"
              "0040  ff ff ff ff ff ff\n");
    EXPECT_EQ(HexListing(Bytes(32, 0x00), 16),
              "0000  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n");
    EXPECT_EQ(HexListing({}), "");
}

// The line settings a port is given read as they are, parity and stop bits included, also when
// the port refuses them (here: none is open).
TEST(TracedPort, NamesTheLineSettingsItWasAskedFor) {
    const struct {
        LineSettings settings;
        const char* line;
    } cases[] = {
        {{9600, 8, Parity::None, StopBits::One}, "line 9600 8N1 refused"},
        {{19200, 7, Parity::Even, StopBits::Two}, "line 19200 7E2 refused"},
        {{38400, 8, Parity::Odd, StopBits::OneAndHalf}, "line 38400 8O1.5 refused"},
        {{115200, 8, Parity::Mark, StopBits::One}, "line 115200 8M1 refused"},
        {{300, 8, Parity::Space, StopBits::Two}, "line 300 8S2 refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines;
        TracedPort port(FrameTrace(
            2, [&lines](const std::string& line) { lines.push_back(line); }, [] { return 0.0; }));
        EXPECT_FALSE(port.Configure(c.settings));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("   0.000 ") + c.line);
    }
}

}  // namespace
