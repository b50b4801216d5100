#pragma once
// Decides, frame by frame, which of the chosen faults strikes. Frames are numbered from 1 in
// the order they are received, whatever their code.

#include <cstdint>
#include <vector>

#include "options.h"

class FaultPlan {
public:
    explicit FaultPlan(const FaultOptions& faults) : m_faults(faults) {}

    // Call once per frame received; returns its number.
    unsigned CountFrame() { return ++m_frames; }
    // Call once per well-formed 'P' frame: true when it is to be refused.
    bool NakNextPage() { return ++m_pages <= m_faults.nakPages; }
    bool NakJump() const { return m_faults.nakJump; }

    bool LosesReply(unsigned frameNumber) const { return frameNumber == m_faults.loseReply; }
    bool HangsUpAfter(unsigned frameNumber) const { return frameNumber == m_faults.hangupAfter; }
    // The bytes that go on the wire for `reply` in answer to frame `frameNumber`.
    std::vector<uint8_t> OnTheWire(const std::vector<uint8_t>& reply, unsigned frameNumber);
    // Junk that never holds a start byte.
    std::vector<uint8_t> Junk(size_t count);

private:
    FaultOptions m_faults;
    unsigned m_frames = 0;
    unsigned m_pages = 0;
    uint32_t m_junkState = 0x2545F491;
};
