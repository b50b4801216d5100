// SPDX-License-Identifier: MIT
#include "fault_plan.h"

#include <iterator>

#include "link/frame.h"

namespace {

// Sets the lost frames' generator apart from the byte errors' one of the same seed.
constexpr uint32_t kFrameLossStream = 0x9E3779B9;

}  // namespace

FaultPlan::FaultPlan(const FaultOptions& faults)
    : m_faults(faults),
      m_line(faults.lineSeed),
      m_strikes(faults.lineErrors),
      m_frameLosses(faults.lineSeed ^ kFrameLossStream),
      m_losses(faults.loseFrames) {}

bool FaultPlan::LosesFrame(unsigned frameNumber, std::vector<uint8_t>* stray) {
    if (frameNumber == m_faults.loseFrame) {
        *stray = m_faults.stray;
        return true;
    }
    if (m_faults.loseFrames <= 0 || !m_losses(m_frameLosses)) {
        return false;
    }
    *stray = RandomStray();
    return true;
}

// A start byte and what may follow it on a line that lost a frame: none, a code, a length, a
// wrong checksum. Never a whole good frame: that would fool any host.
std::vector<uint8_t> FaultPlan::RandomStray() {
    static constexpr uint8_t kLikely[] = {REPLY_ACK, REPLY_NAK, 0x00, frame::kStart};
    std::vector<uint8_t> stray = {frame::kStart};
    const size_t more = m_frameLosses() % 4;
    for (size_t i = 0; i < more; ++i) {
        const auto draw = static_cast<uint32_t>(m_frameLosses());
        stray.push_back((draw & 1) != 0 ? kLikely[(draw >> 1) % std::size(kLikely)]
                                        : static_cast<uint8_t>(draw >> 8));
    }
    if (stray.size() == 4 && stray[2] == 0 && stray[3] == stray[1]) {
        stray[3] = static_cast<uint8_t>(stray[3] + 1);
    }
    return stray;
}

// One strike a frame at most: two damaged bytes of one frame can cancel out in its 8-bit
// checksum, and a line that fools the checksum fools every host; that is beyond what a
// noisy-line test can hold a host to.
FaultPlan::HostByte FaultPlan::OnHostByte(uint8_t value, bool betweenFrames, uint32_t baud) {
    if (betweenFrames) {
        m_hostFrameStruck = false;
    }
    HostByte byte{Strike::None, value};
    if (m_hostFrameStruck) {
        return byte;
    }
    byte.strike = NextStrike(baud);
    if (byte.strike == Strike::Damage) {
        byte.value = Damaged(value);
    }
    m_hostFrameStruck = byte.strike != Strike::None;
    return byte;
}

std::vector<uint8_t> FaultPlan::OnTheWire(const std::vector<uint8_t>& reply, unsigned frameNumber,
                                          uint32_t baud, Strike* strike) {
    std::vector<uint8_t> wire = Junk(m_faults.noiseBytes);
    std::vector<uint8_t> frame = reply;
    *strike = Strike::None;
    if (frameNumber == m_faults.corruptReply && !frame.empty()) {
        frame.back() = static_cast<uint8_t>(frame.back() + 1);
        wire.insert(wire.end(), frame.begin(), frame.end());
        return wire;
    }
    for (size_t i = 0; i < frame.size() && *strike == Strike::None; ++i) {
        *strike = NextStrike(baud);
        if (*strike == Strike::Damage) {
            frame[i] = Damaged(frame[i]);
        } else if (*strike == Strike::Drop) {
            frame.erase(frame.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    wire.insert(wire.end(), frame.begin(), frame.end());
    return wire;
}

FaultPlan::Strike FaultPlan::NextStrike(uint32_t baud) {
    if (m_faults.lineErrors <= 0 || baud <= m_faults.lineErrorsAbove || !m_strikes(m_line)) {
        return Strike::None;
    }
    return (m_line() & 1) != 0 ? Strike::Drop : Strike::Damage;
}

uint8_t FaultPlan::Damaged(uint8_t value) {
    // Any non-zero flip pattern: a damaged byte always differs from what was sent.
    return static_cast<uint8_t>(value ^ (1 + m_line() % 255));
}

std::vector<uint8_t> FaultPlan::Junk(size_t count) {
    std::vector<uint8_t> junk;
    junk.reserve(count);
    while (junk.size() < count) {
        // xorshift32: cheap, repeatable junk from run to run.
        m_junkState ^= m_junkState << 13;
        m_junkState ^= m_junkState >> 17;
        m_junkState ^= m_junkState << 5;
        const auto value = static_cast<uint8_t>(m_junkState);
        if (value != frame::kStart) {
            junk.push_back(value);
        }
    }
    return junk;
}
