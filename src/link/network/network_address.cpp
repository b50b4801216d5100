// SPDX-License-Identifier: MIT
#include "link/network/network_address.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view kRfc2217Scheme = "rfc2217://";
constexpr std::string_view kTcpScheme = "tcp://";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::optional<uint16_t> PortNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > 65535) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

}  // namespace

bool IsNetworkPortName(const std::string& name) {
    return StartsWithNoCase(name, kRfc2217Scheme) || StartsWithNoCase(name, kTcpScheme);
}

std::optional<NetworkAddress> ParseNetworkAddress(const std::string& name, std::string* error) {
    NetworkAddress address;
    std::string_view scheme = kRfc2217Scheme;
    if (StartsWithNoCase(name, kTcpScheme)) {
        address.protocol = NetworkProtocol::RawTcp;
        scheme = kTcpScheme;
    } else if (!StartsWithNoCase(name, kRfc2217Scheme)) {
        *error = name + ": not a network port (rfc2217://HOST:PORT or tcp://HOST:PORT)";
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(name).substr(scheme.size());
    const std::string form = std::string(scheme) + "HOST:PORT";
    std::string_view host;
    std::string_view port;
    if (rest.starts_with('[')) {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            *error = name + ": an IPv6 address goes in brackets, the port after them (" +
                     std::string(scheme) + "[::1]:PORT)";
            return std::nullopt;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            *error = name + ": no port number (" + form + ")";
            return std::nullopt;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            *error = name + ": an IPv6 address goes in brackets (" + std::string(scheme) +
                     "[" + std::string(host) + "]:" + std::string(port) + ")";
            return std::nullopt;
        }
    }
    if (host.empty()) {
        *error = name + ": no host (" + form + ")";
        return std::nullopt;
    }
    const std::optional<uint16_t> number = PortNumber(port);
    if (!number) {
        *error = name + ": the port must be a number from 1 to 65535 (" + form + ")";
        return std::nullopt;
    }
    address.host = std::string(host);
    address.port = *number;
    return address;
}
