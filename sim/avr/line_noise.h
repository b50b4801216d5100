// SPDX-License-Identifier: MIT
#pragma once
// A noisy line between the host and the chip: each byte, either way, is dropped or has one bit
// flipped with a chosen chance, from a seeded generator per direction, so that one seed plays
// the same line again. A strike is followed by at least kQuietBytes clean bytes that way: no
// frame (at most 138 bytes) meets two, so its checksum always shows the damage. Two strikes
// in one frame can cancel out in an 8-bit sum, and a line that fools the checksum fools every
// host: that is beyond what a noisy-line test can hold a host to.

#include <cstddef>
#include <cstdint>
#include <random>

class LineNoise {
public:
    static constexpr size_t kQuietBytes = 256;

    LineNoise(double chance, uint32_t seed);

    enum class Strike { None, Drop, Damage };
    // What the line does to `value`; `*value` holds the damaged byte after a Damage.
    Strike OnByte(uint8_t* value);
    bool Active() const { return m_chance > 0; }

private:
    double m_chance;
    std::mt19937 m_random;
    std::bernoulli_distribution m_strikes;
    size_t m_quietFor = 0;
};
