// SPDX-License-Identifier: MIT
// upload --changed-only against a whole upload: 16 KiB on the simulated ATmega32 running the
// real bootloader, in real time, one page of the image changed since the flash was written, at
// several frame rates. The image is the example application followed by filler, and the
// changed page lies in the filler, so the chip runs the application after each jump. Prints
// figures; asserts nothing.

#include <cstdio>
#include <string>

#include "chip_cases.h"
#include "example_image.h"
#include "simulated_target.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/scratch_dir.h"

namespace {

constexpr size_t kImageBytes = 16 * 1024;
constexpr unsigned kChangedPage = 100;

// One upload of `image` to the chip; its wall time, or a negative number when it failed.
double Upload(const SimulatedTarget& target, const ScratchDir& work, const std::string& image,
              const std::string& rate, bool changedOnly) {
    std::vector<std::string> args = {
        "/usr/bin/env", "-C", work.Path(),     test_paths::CliExe(), "upload", "-q",
        image,          "-P", target.Device(), "--frame-baud",       rate};
    if (changedOnly) {
        args.push_back("--changed-only");
    }
    const ProcessResult run = RunProcess(args, 120);
    if (run.exitCode != 0) {
        std::fprintf(stderr, "%s", run.err.c_str());
        return -1;
    }
    return run.seconds;
}

}  // namespace

int main() {
    const ChipCase& chip = Chip("atmega32");
    const Bytes before = PaddedExampleImage(chip, kImageBytes, 3);
    if (before.empty()) {
        return 1;
    }
    Bytes after = before;
    for (size_t i = 0; i < chip.pageBytes; ++i) {
        after[kChangedPage * chip.pageBytes + i] ^= 0x5A;
    }
    ScratchDir work;
    const std::string beforePath = work.Write("before.bin", before);
    const std::string afterPath = work.Write("after.bin", after);

    std::printf("16 KiB (%zu pages) to the simulated %s, page %u changed since the last upload\n",
                kImageBytes / chip.pageBytes, chip.mcu, kChangedPage);
    std::printf("  %-8s %12s %14s %8s\n", "rate", "whole upload", "changed only", "ratio");
    int failures = 0;
    for (const char* rate : {"921600", "115200", "9600"}) {
        SimulatedTarget target(chip);
        // The flash as the last upload left it, then the same change both ways.
        const double first = Upload(target, work, beforePath, rate, false);
        const double whole = Upload(target, work, afterPath, rate, false);
        const double reset = Upload(target, work, beforePath, rate, false);
        const double changed = Upload(target, work, afterPath, rate, true);
        const int chipExit = target.Stop();
        const bool ok = first >= 0 && whole >= 0 && reset >= 0 && changed >= 0 && chipExit == 0;
        failures += ok ? 0 : 1;
        std::printf("  %-8s %10.3f s %12.3f s %7.1fx%s\n", rate, whole, changed,
                    changed > 0 ? whole / changed : 0.0, ok ? "" : "  FAILED");
    }
    return failures == 0 ? 0 : 1;
}
