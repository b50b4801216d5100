// SPDX-License-Identifier: MIT
#pragma once
// The bootloader's frames and replies as the tests on the simulated chip send and expect them.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "chip_cases.h"
#include "host_line.h"
#include "protocol2_frames.h"
#include "simulated_target.h"

inline Bytes Identify(uint8_t encryption = 0) {
    return Frame(frame::kIdentify, {encryption});
}

// Device code and version, then the tag: signature, level, what the bootloader can do, the
// application section's size and the fastest rate it switches to (F_CPU / 8).
// Where the build takes sessions by address, the board address last (0: none stored).
inline Bytes InfoReply(const ChipCase& chip, uint8_t boardAddress = 0) {
    return p2::TaggedInfo(chip.deviceCode, kBootloaderVersion, chip.bootStart, p2::kFastestRate,
                          chip.capabilities, boardAddress);
}
inline size_t InfoReplyBytes(const ChipCase& chip) {
    return InfoReply(chip).size();
}

inline Bytes DebugRequest() {
    return Bytes(std::begin(frame::kDebugRequest), std::end(frame::kDebugRequest));
}

// The debug block's length: its 16-byte header and the whole EEPROM.
inline size_t DebugBlockBytes(const ChipCase& chip) {
    return 16 + chip.eepromBytes;
}

// The EEPROM byte our bootloader keeps below the board address, as a debug block shows it:
// kPage0Untrusted while no reset may start page 0 (an upload under way or cut short).
constexpr uint8_t kPage0Untrusted = 0x00;
uint8_t Page0Mark(const ChipCase& chip, const Bytes& debugBlock);

// Presses reset and waits past the bootloader's window: true when no application started (the
// chip said nothing) and the bootloader still answers.
bool StaysInItsBootloaderAfterAReset(SimulatedTarget& target, HostLine& line);

// The example application (at 9600 unless `baud` says otherwise) as the host sends it: whole
// pages from page 0.
std::vector<Bytes> ExamplePages(const ChipCase& chip, uint32_t baud = 9600);

// A session opened as the host opens one (HostLine::IdentifyUntilAnswered, then, where the
// build takes sessions by address, our 'I' for the board at `address`: 0 for one with none
// stored), with the answers the chip's bootloader gives; called as
// ASSERT_TRUE(OpenSession(...)), so that a session that did not open stops the test with one
// message rather than failing every frame after.
testing::AssertionResult OpenSession(HostLine& line, const ChipCase& chip, uint8_t encryption = 0,
                                     uint8_t address = 0);

// What a host does while someone presses reset: an identify every 50 ms, so that one lands in
// the bootloader's window, until one gets the answer to 'I' (the bytes on their way at the
// press are lost, and what follows them may read as a frame of its own). The answer, or
// nothing after 2 s.
Bytes IdentifyUntilAnswered(HostLine& line);
