// SPDX-License-Identifier: MIT
#pragma once
// What the simulated chip runs, as chosen on its command line.

#include <cstdint>
#include <optional>
#include <string>

#include "power_cut.h"

struct AvrOptions {
    std::string mcu;
    std::string firmware;     // the bootloader's HEX file
    std::string application;  // a HEX file for the application section
    std::string eeprom;       // raw EEPROM contents from address 0
    std::string flashOut;
    std::string logPath;
    std::string linkPath;
    uint32_t clockHz = 7'372'800;
    bool fast = false;
    unsigned replyLatencyMs = 0;  // a USB adapter's latency timer between the chip and the host
    double lineErrors = 0;        // chance that a byte on the line is dropped or damaged
    uint32_t lineSeed = 1;
    PowerCutPlan powerCut;
    uint32_t lineErrorsAbove = 0;  // the line errors strike only at rates above this; 0: at any
    // The host's adapter is half duplex and hands back every byte sent; the N-th one's echo
    // comes back changed (0: none).
    bool echo = false;
    unsigned echoCollision = 0;
    // The host switches the adapter's transmitter by a modem line (see direction_line.h).
    std::string directionWiring;
    std::string directionSocket;
};

// Parses the command line. Returns the exit code when the program should end at once
// (after --help, or a usage error already reported on stderr).
std::optional<int> ParseAvrOptions(int argc, char** argv, AvrOptions* options);
