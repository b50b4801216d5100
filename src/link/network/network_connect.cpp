// SPDX-License-Identifier: MIT
// Opening a network port: the name resolved within a bound, a connection to one of its
// addresses, the RFC 2217 negotiation, and a second try while the server still holds the
// device for the client before.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "link/network/network_device.h"

namespace network_port {
namespace {

using network_socket::Endpoint;

constexpr int kResolveTimeoutMs = 5000;

constexpr int kConnectTimeoutMs = 5000;

// A server that drops the connection before negotiating is asked again for this long, in
// these steps: ser2net takes a moment to let the device go after a client left, and an
// operation that opens the port again at once (the debug download) would meet that.
constexpr int kBusyRetryMs = 1500;

constexpr int kBusyRetryPauseMs = 50;

// The system's resolver has no time-out of ours, so it runs on a thread of its own; one that
// takes too long is left to finish by itself, its answer dropped.
std::vector<Endpoint> ResolveWithin(const std::string& host, uint16_t port, int waitMs,
                                    PortFailure* failure) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::vector<Endpoint> endpoints;
        PortFailure failure;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, host, port] {
        PortFailure found;
        std::vector<Endpoint> endpoints = network_socket::Resolve(host, port, &found);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->endpoints = std::move(endpoints);
        shared->failure = std::move(found);
        shared->finished = true;
        shared->done.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(waitMs),
                               [&shared] { return shared->finished; })) {
        failure->reason = "the name " + host + " did not resolve within " + Seconds(waitMs) +
                          " (no answer from the name server)";
        return {};
    }
    if (shared->endpoints.empty()) {
        failure->reason = "the name " + host + " does not resolve (" + shared->failure.reason + ")";
    }
    return shared->endpoints;
}

// One connection, for RFC 2217 negotiated. `*busy` when the server dropped it before it
// negotiated, as ser2net does while the port's device is still held by the client before.
std::unique_ptr<LineDevice> ConnectOnce(const NetworkAddress& address,
                                        const std::vector<Endpoint>& endpoints,
                                        PortFailure* failure, bool* busy) {
    const std::string where = address.host + " port " + std::to_string(address.port);
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(kConnectTimeoutMs);
    bool refused = false;
    for (const Endpoint& endpoint : endpoints) {
        PortFailure attempt;
        const Socket socket =
            network_socket::Connect(endpoint, MsUntil(deadline), &attempt, &refused);
        if (socket != network_socket::kNoSocket) {
            auto device =
                std::make_unique<NetworkDevice>(address, socket, endpoint.text, MsSince(start));
            if (address.protocol == NetworkProtocol::Rfc2217 && !device->Negotiate(failure)) {
                *busy = device->DroppedBeforeNegotiating();
                return nullptr;
            }
            return device;
        }
        if (refused) {
            failure->reason = "connection refused by " + where +
                              ": nothing listens there (is ser2net running, with this port in "
                              "its configuration?)";
        } else if (!attempt.reason.empty()) {
            failure->reason = "cannot connect to " + where + ": " + attempt.reason;
        } else {
            failure->reason = "no answer from " + where + " within " + Seconds(kConnectTimeoutMs);
        }
        if (Clock::now() >= deadline) {
            break;
        }
    }
    return nullptr;
}

}  // namespace
}  // namespace network_port

using namespace network_port;

std::unique_ptr<LineDevice> OpenNetworkLine(const std::string& name, PortFailure* failure) {
    std::string error;
    const std::optional<NetworkAddress> address = ParseNetworkAddress(name, &error);
    if (!address) {
        failure->reason = error;
        return nullptr;
    }
    const std::vector<Endpoint> endpoints =
        ResolveWithin(address->host, address->port, kResolveTimeoutMs, failure);
    const Clock::time_point busyUntil = Clock::now() + std::chrono::milliseconds(kBusyRetryMs);
    for (;;) {
        bool busy = false;
        std::unique_ptr<LineDevice> device = ConnectOnce(*address, endpoints, failure, &busy);
        if (device || !busy || Clock::now() >= busyUntil) {
            return device;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryPauseMs));
    }
}
