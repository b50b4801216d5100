// SPDX-License-Identifier: MIT
#pragma once
// The three numbers that choose a lamp's picture: a colour row, a state (the strip's column)
// and a shape offset. Every lamp control, whatever its toolkit, and every owner that reads a
// lamp's state as the setting it shows, names them from here.

struct LampCodes {
    static constexpr int LampLit = 0;
    static constexpr int LampDark = 1;
    static constexpr int LampGrey = 2;
    static constexpr int LampRowRed = 0;
    static constexpr int LampRowGreen = 16;
    static constexpr int LampRowYellow = 32;
    static constexpr int LampRowBlue = 48;
    static constexpr int LampRound = 0;
    static constexpr int LampSquare = 64;
};
