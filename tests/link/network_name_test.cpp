// SPDX-License-Identifier: MIT
// Network port names as the field's tools write them, and the Telnet of RFC 2217 byte by byte.

#include <gtest/gtest.h>

#include "link/network/network_address.h"
#include "link/network/rfc2217.h"

namespace {

TEST(NetworkAddress, NamesParseOrSayHowTheyAreWritten) {
    const struct {
        std::string name;
        bool parses;
        std::string hostOrError;
        uint16_t port = 0;
        NetworkProtocol protocol = NetworkProtocol::Rfc2217;
    } cases[] = {
        {"rfc2217://lab-pc:2217", true, "lab-pc", 2217, NetworkProtocol::Rfc2217},
        {"RFC2217://10.0.0.7:4001", true, "10.0.0.7", 4001, NetworkProtocol::Rfc2217},
        {"tcp://[fe80::1]:23", true, "fe80::1", 23, NetworkProtocol::RawTcp},
        {"rfc2217://[::1]:7000", true, "::1", 7000, NetworkProtocol::Rfc2217},
        {"rfc2217://lab-pc", false, "rfc2217://lab-pc: no port number (rfc2217://HOST:PORT)"},
        {"tcp://:4000", false, "tcp://:4000: no host (tcp://HOST:PORT)"},
        {"tcp://host:0", false, "the port must be a number from 1 to 65535"},
        {"tcp://host:65536", false, "the port must be a number from 1 to 65535"},
        {"tcp://host:12x", false, "the port must be a number from 1 to 65535"},
        {"rfc2217://::1:4000", false, "an IPv6 address goes in brackets (rfc2217://[::1]:4000)"},
        {"rfc2217://[::1]4000", false, "an IPv6 address goes in brackets, the port after them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsNetworkPortName(c.name));
        std::string error;
        const std::optional<NetworkAddress> address = ParseNetworkAddress(c.name, &error);
        ASSERT_EQ(address.has_value(), c.parses) << error;
        if (c.parses) {
            EXPECT_EQ(address->host, c.hostOrError);
            EXPECT_EQ(address->port, c.port);
            EXPECT_EQ(address->protocol, c.protocol);
        } else {
            EXPECT_NE(error.find(c.hostOrError), std::string::npos) << error;
        }
    }
    for (const std::string path : {"/dev/ttyUSB0", "com3", "usb:FT123", "rfc2217:/host:1"}) {
        EXPECT_FALSE(IsNetworkPortName(path)) << path;
    }
}

TEST(Rfc2217, DataAndCommandsDoubleTheirIacBytes) {
    std::vector<uint8_t> out;
    for (const uint8_t byte : std::vector<uint8_t>{0x01, 0xFF, 0x00}) {
        rfc2217::AppendData(out, byte);
    }
    rfc2217::AppendCommand(out, rfc2217::kSetBaudRate, rfc2217::BaudValue(0x0000FFFF));
    const std::vector<uint8_t> expected = {0x01, 0xFF, 0xFF, 0x00, 0xFF, 0xFA, 44, 1, 0x00,
                                           0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0};
    EXPECT_EQ(out, expected);
}

// What a server sends, split: the line's bytes, the replies and the negotiation, however the
// stream is cut into pieces.
TEST(Rfc2217, TheDecoderSplitsTheStreamWhereverItIsCut) {
    const std::vector<uint8_t> stream = {
        0xFF, 0xFD, 44,                                      // DO COM-PORT-OPTION
        'a',  0xFF, 0xFF, 'b',                               // data with a doubled IAC
        0xFF, 0xFA, 44,   101, 0,    0, 0xFF, 0xFF, 0x00, 0xFF, 0xF0,  // SET-BAUDRATE 65280
        0xFF, 0xF1,                                          // NOP
        0xFF, 0xFA, 24,   1,   0xFF, 0xF0,                   // another option's subnegotiation
        'c',
    };
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        rfc2217::Decoder decoder;
        std::deque<uint8_t> data;
        decoder.Feed(stream.data(), cut, data);
        decoder.Feed(stream.data() + cut, stream.size() - cut, data);
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()),
                  (std::vector<uint8_t>{'a', 0xFF, 'b', 'c'}));
        ASSERT_EQ(decoder.negotiations.size(), 1u);
        EXPECT_EQ(decoder.negotiations[0].verb, rfc2217::kDo);
        EXPECT_EQ(decoder.negotiations[0].option, rfc2217::kComPort);
        ASSERT_EQ(decoder.commands.size(), 1u);
        EXPECT_EQ(decoder.commands[0].code, rfc2217::kSetBaudRate + rfc2217::kServerOffset);
        EXPECT_EQ(rfc2217::BaudOf(decoder.commands[0].value), 0xFF00u);
    }
}

TEST(Rfc2217, AnEndlessSubnegotiationCostsNoMemoryAndIsDropped) {
    rfc2217::Decoder decoder;
    std::deque<uint8_t> data;
    std::vector<uint8_t> stream = {0xFF, 0xFA, 44, 101};
    stream.insert(stream.end(), 100000, 0x42);
    stream.insert(stream.end(), {0xFF, 0xF0, 'x'});
    decoder.Feed(stream.data(), stream.size(), data);
    EXPECT_TRUE(decoder.commands.empty());
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), std::vector<uint8_t>{'x'});
}

}  // namespace
