// SPDX-License-Identifier: MIT
#pragma once
// The bootloader's frame, the same in both directions:
//   0x01, code, length n, n data bytes, checksum = (code + n + data) mod 256.
// Shared by the host link and the virtual target; nothing else lives here.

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

// Reply codes, target to host.
constexpr uint8_t kAck = '3';
constexpr uint8_t kNak = '4';
constexpr uint8_t kInfo = 'i';

// The unframed debug request and the wake-up sequences.
constexpr uint8_t kDebugRequest[] = {0x01, 0x2B, 0x00, 0x00, 0x42};
constexpr uint8_t kWakeEscape = 0x1B;
constexpr char kWakeKeyword[] = "upd_new_sw";  // sent without its terminating zero
constexpr uint8_t kWakeAddressed = 'u';        // followed by three decimal digits

constexpr uint8_t Checksum(uint8_t code, uint8_t length, const uint8_t* data) {
    unsigned sum = code + length;
    for (size_t i = 0; i < length; ++i) {
        sum += data[i];
    }
    return static_cast<uint8_t>(sum);
}

}  // namespace frame
