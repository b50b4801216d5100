// SPDX-License-Identifier: MIT
#pragma once
// A port on another machine, as the field's tools name one: "rfc2217://HOST:PORT" for a
// server that sets the remote line as told (Telnet COM-PORT-OPTION, RFC 2217), "tcp://HOST:PORT"
// for raw bytes at whatever the server was given. HOST is a name, an IPv4 address or an IPv6
// address in brackets.

#include <cstdint>
#include <optional>
#include <string>

enum class NetworkProtocol { Rfc2217, RawTcp };

struct NetworkAddress {
    NetworkProtocol protocol = NetworkProtocol::Rfc2217;
    std::string host;  // without the brackets of an IPv6 address
    uint16_t port = 0;
};

// True for a name with one of the two schemes, well formed or not: such a name is never a
// device path.
bool IsNetworkPortName(const std::string& name);

// The address, or nothing with `error` saying what is wrong and how it is written.
std::optional<NetworkAddress> ParseNetworkAddress(const std::string& name, std::string* error);

// The rate a raw TCP line is taken to run at: the server's own setting, which the host cannot
// change or ask. The wake-up and the frames need 9600, so the server must be given that.
constexpr uint32_t kRawTcpBaud = 9600;
