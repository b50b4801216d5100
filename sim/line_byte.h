#pragma once
// One byte as it came off the line, with the rate the host had set when it was read.

#include <chrono>
#include <cstdint>

struct LineByte {
    uint8_t value = 0;
    uint32_t baud = 0;
    uint64_t readId = 0;  // bytes of one read() share it: they were in the buffer together
    std::chrono::steady_clock::time_point arrival{};  // when its last bit is on the line
};

constexpr uint32_t kBootloaderBaud = 9600;
