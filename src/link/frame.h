// SPDX-License-Identifier: MIT
#pragma once
// The bootloader's frame, the same in both directions:
//   0x01, code, length n, n data bytes, checksum = (code + n + data) mod 256.
// Shared by the host link, its trace and the virtual target; nothing else lives here.

#include <cstddef>
#include <cstdint>

namespace frame {

constexpr uint8_t kStart = 0x01;
constexpr size_t kOverhead = 4;  // start, code, length, checksum

// Commands, host to target.
constexpr uint8_t kIdentify = 'I';
constexpr uint8_t kWritePage = 'P';
constexpr uint8_t kFollowUp = '4';
constexpr uint8_t kJump = 'J';

// The unframed debug request and the wake-up sequences.
constexpr uint8_t kDebugRequest[] = {0x01, 0x2B, 0x00, 0x00, 0x42};
constexpr uint8_t kWakeEscape = 0x1B;
constexpr char kWakeKeyword[] = "upd_new_sw";  // sent without its terminating zero
constexpr uint8_t kWakeAddressed = 'u';        // followed by three decimal digits
// The addresses those digits carry, 1 to this; 0 sends the keyword instead.
constexpr unsigned kMaxAddress = 255;

constexpr uint8_t Checksum(uint8_t code, uint8_t length, const uint8_t* data) {
    unsigned sum = code + length;
    for (size_t i = 0; i < length; ++i) {
        sum += data[i];
    }
    return static_cast<uint8_t>(sum);
}

}  // namespace frame

// The replies, target to host, and what the host makes of one that did not come through. A
// good frame gives its own code, also one outside this list (so a good frame with code '0',
// '1' or '2' cannot be told from the failures).
enum ReplyCode : uint8_t {
    REPLY_NONE = '0',        // no start byte before the line fell silent
    REPLY_INCOMPLETE = '1',  // a start byte, then silence before the checksum
    REPLY_BADSUM = '2',      // a whole frame whose checksum differs from its sum
    REPLY_ACK = '3',         // accepted
    REPLY_NAK = '4',         // refused: send again
    REPLY_INFO = 'i',        // the answer to 'I'
};
