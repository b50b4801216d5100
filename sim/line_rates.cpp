// SPDX-License-Identifier: MIT
#include "line_rates.h"

#include <cstddef>
#include <iterator>

namespace {

struct Rate {
    speed_t speed;
    uint32_t baud;
};

constexpr Rate kRates[] = {
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
    {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
    {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
    {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
    {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000},
    {B1500000, 1500000}, {B2000000, 2000000},
};
static_assert(std::size(kRates) <= 32, "a RateSet holds one bit per rate");

uint32_t BitOf(uint32_t baud) {
    for (size_t i = 0; i < std::size(kRates); ++i) {
        if (kRates[i].baud == baud) {
            return uint32_t{1} << i;
        }
    }
    return 0;
}

}  // namespace

uint32_t BaudOfSpeed(speed_t speed) {
    for (const Rate& rate : kRates) {
        if (rate.speed == speed) {
            return rate.baud;
        }
    }
    return 0;
}

void RateSet::Add(uint32_t baud) {
    m_bits |= BitOf(baud);
}

bool RateSet::Has(uint32_t baud) const {
    const uint32_t bit = BitOf(baud);
    return bit != 0 && (m_bits & bit) != 0;
}

std::vector<uint32_t> RateSet::Rates() const {
    std::vector<uint32_t> rates;
    for (size_t i = 0; i < std::size(kRates); ++i) {
        if ((m_bits & uint32_t{1} << i) != 0) {
            rates.push_back(kRates[i].baud);
        }
    }
    return rates;
}
