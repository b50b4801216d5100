// SPDX-License-Identifier: MIT
#pragma once
// How a front end asks for the target to be reset into its bootloader before the identify
// (EnterBootloaderByReset does it): a modem line to pulse, a wait for the user's hand.

enum class ResetLine { None, Dtr, Rts };

struct ResetEntry {
    ResetLine line = ResetLine::None;  // pulsed before the first 'I'
    unsigned waitSeconds = 0;          // how long to wait for a reset by hand; 0: no wait

    bool Requested() const { return line != ResetLine::None || waitSeconds > 0; }
};

constexpr unsigned kDefaultResetWaitSeconds = 10;
