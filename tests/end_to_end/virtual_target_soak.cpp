// SPDX-License-Identifier: MIT
#include "virtual_target_soak.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "chain_run.h"
#include "soak_table.h"
#include "support/scratch_dir.h"

namespace {

// A line that drops or damages about one byte in a thousand, both ways: most uploads meet a
// few such bytes, so every way of recovering, and of failing, comes up in a few hundred runs.
constexpr const char* kLineErrors = "0.001";
// A line that loses about one frame in a hundred, with stray bytes from a start byte on in its
// place: about every other upload loses one.
constexpr const char* kLostFrames = "0.01";
constexpr size_t kImageBytes = 4096;
constexpr size_t kPageBytes = 64;
// The runs spend most of their time waiting out the host's reply time-outs: many at once.
constexpr size_t kRunsAtOnce = 48;
constexpr double kRunLimitSeconds = 90;

struct Line {
    const char* name;
    std::vector<std::string> args;
    bool taggedOnly = false;
};

const Line kLines[] = {
    {"bytes, bad frames dropped", {"--bad-frame", "drop", "--line-errors", kLineErrors}},
    {"bytes, bad frames refused", {"--bad-frame", "nak", "--line-errors", kLineErrors}},
    {"frames lost, stray bytes", {"--lose-frames", kLostFrames}},
    // At the line's own pace, where a second frame in flight follows the first at once: a
    // byte lost there leaves the bootloader reading frames out of the middle of pages until
    // the line pauses. (The tagless bootloader's frames go one at a time.)
    {"bytes, refused, real time",
     {"--bad-frame", "nak", "--line-errors", kLineErrors, "--real-time"},
     true},
};

}  // namespace

void SoakThroughEachLine(const SoakProtocol& protocol) {
    ScratchDir dir;
    const Bytes image = SeededBytes(kImageBytes, 2024);
    const std::string path = dir.Write("noisy.bin", image);
    const uint32_t seeds = SoakSeeds(protocol.seeds);
    char title[256];
    std::snprintf(title, sizeof title,
                  "noisy line, protocol %s: %u seeded runs of a %zu-byte upload per line "
                  "(--line-errors %s, --lose-frames %s)",
                  protocol.name, seeds, kImageBytes, kLineErrors, kLostFrames);
    PrintSoakHeader(title);
    for (const Line& line : kLines) {
        if (line.taggedOnly && protocol.targetArgs.empty()) {
            continue;
        }
        SCOPED_TRACE(line.name);
        const SoakTally tally =
            RunSoak(seeds, kRunsAtOnce, image, kPageBytes, kRunLimitSeconds, [&](uint32_t seed) {
                std::vector<std::string> args = protocol.targetArgs;
                args.insert(args.end(), line.args.begin(), line.args.end());
                args.insert(args.end(), {"--line-seed", std::to_string(seed)});
                std::vector<std::string> command = {"upload", path, "-q", "--json"};
                command.insert(command.end(), protocol.cliArgs.begin(), protocol.cliArgs.end());
                const ChainRun run = RunChain(args, command, dir.Path(), kRunLimitSeconds);
                return SoakRun{run.cli, run.targetExit, run.targetStderr, run.log, run.flash};
            });
        PrintSoakRow(line.name, tally);
        ExpectSoakHolds(tally, seeds);
        if (!protocol.targetArgs.empty()) {
            EXPECT_EQ(tally.certain, 0u) << "every success with our tag is verified";
        }
    }
}
