// SPDX-License-Identifier: MIT
#pragma once
// The noisy-line soak's bookkeeping: seeded uploads through a bad line, each judged by what
// the CLI said and by the flash the target kept, counted per line model and printed as a
// table. Its test asserts the figures that must hold; ZENTRIK_SOAK_RUNS makes the sample as
// large as asked, for the figures alone.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/process.h"

// One upload and what both ends left behind.
struct SoakRun {
    ProcessResult cli;  // run with --json
    int targetExit = -1;
    std::string targetStderr;
    std::vector<std::string> log;
    Bytes flash;
};

struct SoakTally {
    unsigned struck = 0;        // runs in which the line's faults struck at least once
    unsigned certain = 0;       // success without a verify: protocol 1's clean ACKs
    unsigned verified = 0;      // success that our bootloader's checksum confirmed
    unsigned uncertain = 0;     // "File upload not confirmed!"
    unsigned failed = 0;        // any other failure
    unsigned wrongSuccess = 0;  // a success whose flash is not the image: must stay 0
    unsigned startedWrong = 0;  // an application started on a flash that is not the image: 0
    unsigned rightUnsure = 0;   // not a success, yet every page but page 0 is right
    double wallSeconds = 0;
    // Why the runs that were no success ended so: the detail under the box, digits as N.
    std::map<std::string, unsigned> reasons;

    unsigned Runs() const { return certain + verified + uncertain + failed; }
};

// How many seeds a line model gets: `usual`, or ZENTRIK_SOAK_RUNS when it is set.
uint32_t SoakSeeds(uint32_t usual);

// Runs `upload(seed)` for seeds 1..`seeds`, `atOnce` at a time, judges each against `image`
// (`pageBytes` to tell page 0 from the rest) and checks each run's rules as it goes (a
// gtest failure names the seed).
SoakTally RunSoak(uint32_t seeds, size_t atOnce, const Bytes& image, size_t pageBytes,
                  double runLimitSeconds, const std::function<SoakRun(uint32_t seed)>& upload);

void PrintSoakHeader(const std::string& title);
void PrintSoakRow(const std::string& line, const SoakTally& tally);
// The figures every line model must show: the sums add up, no wrong flash was reported as
// success or started, and the line was bad but not hopeless.
void ExpectSoakHolds(const SoakTally& tally, uint32_t seeds);
