// SPDX-License-Identifier: MIT
#include "line_noise.h"

LineNoise::LineNoise(double chance, uint32_t seed)
    : m_chance(chance), m_random(seed), m_strikes(chance) {}

LineNoise::Strike LineNoise::OnByte(uint8_t* value) {
    if (m_chance <= 0) {
        return Strike::None;
    }
    if (m_quietFor > 0) {
        --m_quietFor;
        return Strike::None;
    }
    if (!m_strikes(m_random)) {
        return Strike::None;
    }
    m_quietFor = kQuietBytes;
    const auto draw = static_cast<uint32_t>(m_random());
    if ((draw & 1) != 0) {
        return Strike::Drop;
    }
    *value = static_cast<uint8_t>(*value ^ 1u << (draw >> 1) % 8);
    return Strike::Damage;
}
