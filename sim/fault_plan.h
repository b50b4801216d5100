// SPDX-License-Identifier: MIT
#pragma once
// Decides, frame by frame, which of the chosen faults strikes. Frames are numbered from 1 in
// the order they are received, whatever their code. The line errors strike byte by byte, from
// a seeded generator, so that one seed plays the same line again.

#include <cstdint>
#include <random>
#include <vector>

#include "options.h"

class FaultPlan {
public:
    explicit FaultPlan(const FaultOptions& faults);

    // Call once per frame received; returns its number.
    unsigned CountFrame() { return ++m_frames; }
    // Call once per well-formed 'P' frame: true when it is to be refused.
    bool NakNextPage() { return ++m_pages <= m_faults.nakPages; }
    bool NakJump() const { return m_faults.nakJump; }
    bool NakRate() const { return m_faults.nakRate; }
    bool BadPage(size_t index) const { return m_faults.badPage == index; }
    bool ForgetsPage(size_t index) const { return m_faults.forgetPage == index; }

    // Call once per frame: true when the line loses it before the bootloader hears it, with
    // what the host hears instead in `stray`.
    bool LosesFrame(unsigned frameNumber, std::vector<uint8_t>* stray);
    // What the host hears in place of a reply that was swallowed on purpose.
    const std::vector<uint8_t>& Stray() const { return m_faults.stray; }
    bool FreezesAfter(unsigned frameNumber) const { return frameNumber == m_faults.freezeAfter; }

    bool LosesReply(unsigned frameNumber) const { return frameNumber == m_faults.loseReply; }
    bool HangsUpAfter(unsigned frameNumber) const { return frameNumber == m_faults.hangupAfter; }
    bool GarblesFrame(unsigned frameNumber) const { return frameNumber == m_faults.garbleFrame; }
    bool LineErrors() const { return m_faults.lineErrors > 0; }

    enum class Strike { None, Drop, Damage };
    struct HostByte {
        Strike strike = Strike::None;
        uint8_t value = 0;  // what the target hears, unless dropped
    };
    // A byte the host sent at `baud`, as the noisy line delivers it. `betweenFrames`: the bytes
    // before it completed whatever frame they formed, so a new frame may be struck again.
    HostByte OnHostByte(uint8_t value, bool betweenFrames, uint32_t baud);
    // The bytes that go on the wire at `baud` for `reply` in answer to frame `frameNumber`;
    // `strike` tells what the noisy line did to them.
    std::vector<uint8_t> OnTheWire(const std::vector<uint8_t>& reply, unsigned frameNumber,
                                   uint32_t baud, Strike* strike);
    // Junk that never holds a start byte.
    std::vector<uint8_t> Junk(size_t count);

private:
    Strike NextStrike(uint32_t baud);
    uint8_t Damaged(uint8_t value);
    std::vector<uint8_t> RandomStray();

    FaultOptions m_faults;
    unsigned m_frames = 0;
    unsigned m_pages = 0;
    uint32_t m_junkState = 0x2545F491;
    std::mt19937 m_line;
    std::bernoulli_distribution m_strikes;
    // A stream of its own, so that adding lost frames leaves the byte errors of a seed as
    // they were.
    std::mt19937 m_frameLosses;
    std::bernoulli_distribution m_losses;
    bool m_hostFrameStruck = false;
};
