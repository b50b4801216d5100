// SPDX-License-Identifier: MIT
#pragma once
// The baud rates a termios speed can name, and a set of them: the rates a byte may have been
// sent at, when the host switched rate while it was on its way.

#include <termios.h>

#include <cstdint>
#include <vector>

// The rate in bits per second, 0 for a speed this table does not know.
uint32_t BaudOfSpeed(speed_t speed);

class RateSet {
public:
    RateSet() = default;
    explicit RateSet(uint32_t baud) { Add(baud); }

    void Add(uint32_t baud);
    bool Has(uint32_t baud) const;
    std::vector<uint32_t> Rates() const;  // slowest first
    bool operator==(const RateSet&) const = default;

private:
    uint32_t m_bits = 0;  // one bit per entry of the rate table
};
