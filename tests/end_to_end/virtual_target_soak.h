// SPDX-License-Identifier: MIT
#pragma once
// The noisy-line soak on the virtual target: each of its line models through one protocol.

#include <cstdint>
#include <string>
#include <vector>

struct SoakProtocol {
    const char* name;
    std::vector<std::string> targetArgs;
    std::vector<std::string> cliArgs;
    uint32_t seeds;  // unless ZENTRIK_SOAK_RUNS says otherwise
};

// Each line model through `protocol`: a run that ends in success has written the image
// exactly, no application is ever started on anything else, and the figures are printed.
void SoakThroughEachLine(const SoakProtocol& protocol);
