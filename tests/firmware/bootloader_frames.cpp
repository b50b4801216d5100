// SPDX-License-Identifier: MIT
#include "bootloader_frames.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kIdentifyInterval = 50ms;
// Far past the reset window, so a late answer fails a test and does not hang it.
constexpr auto kIdentifyLimit = 2s;
constexpr size_t kInfoReplyBytes = 7;

}  // namespace

Bytes IdentifyUntilAnswered(HostLine& line) {
    const auto end = std::chrono::steady_clock::now() + kIdentifyLimit;
    while (std::chrono::steady_clock::now() < end) {
        line.Write(Identify());
        const Bytes reply = line.Read(kInfoReplyBytes, kIdentifyInterval);
        if (reply.size() > 1 && reply[1] == frame::kInfo) {
            // The answers to identifies still on their way.
            line.Read(64, 100ms);
            return reply;
        }
    }
    return {};
}
