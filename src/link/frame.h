// SPDX-License-Identifier: MIT
#pragma once
// The bootloader's frame, the same in both directions:
//   0x01, code, length n, n data bytes, checksum = (code + n + data) mod 256.
// Shared by the host link, its trace and the virtual target; nothing else lives here.

#include <cstddef>
#include <cstdint>

#include "protocol/constants.h"

namespace frame {

constexpr uint8_t kStart = ZK_FRAME_START;
constexpr size_t kOverhead = ZK_FRAME_OVERHEAD;  // start, code, length, checksum

// Commands, host to target.
constexpr uint8_t kIdentify = ZK_CMD_IDENTIFY;
constexpr uint8_t kWritePage = ZK_CMD_WRITE_PAGE;
constexpr uint8_t kFollowUp = ZK_CMD_REPEAT;
constexpr uint8_t kJump = ZK_CMD_JUMP;

// The unframed debug request and the wake-up sequences.
constexpr uint8_t kDebugRequest[] = {ZK_FRAME_START, ZK_DEBUG_CODE, ZK_DEBUG_LENGTH,
                                     ZK_DEBUG_CHECKSUM, ZK_DEBUG_LAST};
constexpr uint8_t kWakeEscape = ZK_WAKE_ESCAPE;
constexpr char kWakeKeyword[] = ZK_WAKE_KEYWORD;       // sent without its terminating zero
constexpr uint8_t kWakeAddressed = ZK_WAKE_ADDRESSED;  // followed by three decimal digits
// The addresses those digits carry, 1 to this; 0 sends the keyword instead.
constexpr unsigned kMaxAddress = ZK_MAX_ADDRESS;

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
    REPLY_NONE = '0',            // no start byte before the line fell silent
    REPLY_INCOMPLETE = '1',      // a start byte, then silence before the checksum
    REPLY_BADSUM = '2',          // a whole frame whose checksum differs from its sum
    REPLY_ACK = ZK_REPLY_ACK,    // accepted
    REPLY_NAK = ZK_REPLY_NAK,    // refused: send again
    REPLY_INFO = ZK_REPLY_INFO,  // the answer to 'I'
};
