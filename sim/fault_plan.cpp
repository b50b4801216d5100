#include "fault_plan.h"

#include "link/frame.h"

std::vector<uint8_t> FaultPlan::OnTheWire(const std::vector<uint8_t>& reply, unsigned frameNumber) {
    std::vector<uint8_t> wire = Junk(m_faults.noiseBytes);
    wire.insert(wire.end(), reply.begin(), reply.end());
    if (frameNumber == m_faults.corruptReply && !reply.empty()) {
        wire.back() = static_cast<uint8_t>(wire.back() + 1);
    }
    return wire;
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
