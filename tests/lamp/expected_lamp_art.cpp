// SPDX-License-Identifier: MIT
#include "expected_lamp_art.h"

namespace expected_lamp_art {
namespace {

constexpr const char* kRound[16] = {
    "----------------",  // 0
    "----------------",  // 1
    "------ggg-------",  // 2
    "----ggsssgg-----",  // 3
    "---gssFFFssw----",  // 4
    "---gsFFFFFsw----",  // 5
    "--gsFFwwFFFsw---",  // 6
    "--gsFwFFFFFsw---",  // 7
    "--gsFFFFFFFsw---",  // 8
    "---gsFFFFFsw----",  // 9
    "---gssFFFssw----",  // 10
    "----wwsssww-----",  // 11
    "------www-------",  // 12
    "----------------",  // 13
    "----------------",  // 14
    "----------------",  // 15
};

constexpr const char* kSquare[16] = {
    "----------------",  // 0
    "----------------",  // 1
    "--wwwwwwwwwww---",  // 2
    "--wsssssssssg---",  // 3
    "--wsFFFFFFFsg---",  // 4
    "--wsFFFFFFFsg---",  // 5
    "--wsFFFFFFFsg---",  // 6
    "--wsFFFFFFFsg---",  // 7
    "--wsFFFFFFFsg---",  // 8
    "--wsFFFFFFFsg---",  // 9
    "--wsFFFFFFFsg---",  // 10
    "--wsssssssssg---",  // 11
    "--ggggggggggg---",  // 12
    "----------------",  // 13
    "----------------",  // 14
    "----------------",  // 15
};

// By colour row (red, green, yellow, blue), then state (lit, dark, grey).
constexpr Rgb kFill[4][3] = {
    {{255, 0, 0}, {128, 0, 0}, {128, 128, 128}},
    {{0, 255, 0}, {0, 128, 0}, {128, 128, 128}},
    {{255, 255, 0}, {128, 128, 0}, {128, 128, 128}},
    {{0, 0, 255}, {0, 0, 128}, {128, 128, 128}},
};

}  // namespace

Rgb CellPixel(int row, int state, int offset, int x, int y) {
    const char* const* picture = offset == 64 ? kSquare : kRound;
    switch (picture[y][x]) {
        case 'g':
            return {128, 128, 128};
        case 'w':
            return {255, 255, 255};
        case 's':
            return {192, 192, 192};
        case 'F':
            return kFill[row / 16][state];
        default:
            return kKey;
    }
}

}  // namespace expected_lamp_art
