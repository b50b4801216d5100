// SPDX-License-Identifier: MIT
// Upload of a 16 KiB image with zentrik-cli to the simulated ATmega32 running the real
// bootloader, in real time, its frames kept at 9600 (--frame-baud 9600): how close the whole
// chain comes to what the line allows. fast_upload_bench.cpp measures the faster rates. The image
// is the example application followed by filler, so the chip runs it after the jump. Prints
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
constexpr double kLineBaud = 9600;
constexpr double kBitsPerByte = 10;  // start, 8 data, stop
// What the host sends and hears besides the pages: the wake-up (ESC and ten characters),
// 'I' and its reply with the bootloader's tag, the checksum 'C' and its reply, 'J' and its
// reply.
constexpr size_t kFixedLineBytes = 11 + 5 + 16 + 8 + 10 + 4 + 4;
constexpr size_t kReplyBytes = 6;     // the `w` of each page, with its number
constexpr size_t kFrameOverhead = 9;  // start, code, length, sum; page number, flags, CRC-16
constexpr double kWakeUpPauseSeconds = 0.021;  // the host's pause after the wake-up
// The page write; the bootloader erases each page while its frame comes.
constexpr double kPageProgrammingSeconds = 0.0045;

}  // namespace

int main() {
    const ChipCase& chip = Chip("atmega32");
    const Bytes image = PaddedExampleImage(chip, kImageBytes);
    if (image.empty()) {
        return 1;
    }
    ScratchDir work;
    const std::string imagePath = work.Write("image.bin", image);
    const size_t pages = kImageBytes / chip.pageBytes;

    SimulatedTarget target(chip);
    const ProcessResult upload =
        RunProcess({"/usr/bin/env", "-C", work.Path(), test_paths::CliExe(), "upload", "-q",
                    "--frame-baud", "9600", imagePath, "-P", target.Device()},
                   120);
    const int chipExit = target.Stop();

    const size_t lineBytes =
        kFixedLineBytes + pages * (chip.pageBytes + kFrameOverhead + kReplyBytes);
    const double lineLimit = static_cast<double>(lineBytes) * kBitsPerByte / kLineBaud;
    const double chipLimit =
        lineLimit + kWakeUpPauseSeconds + static_cast<double>(pages) * kPageProgrammingSeconds;

    std::printf("upload of %zu bytes (%zu pages of %u) to the simulated %s at 9600 baud\n",
                kImageBytes, pages, chip.pageBytes, chip.mcu);
    std::printf("  result         %s (zentrik-cli exit %d, zentrik-avr exit %d)\n",
                upload.exitCode == 0 && chipExit == 0 ? "ok" : "FAILED", upload.exitCode, chipExit);
    std::printf("  wall time      %8.3f s\n", upload.seconds);
    std::printf(
        "  line limit     %8.3f s  (%zu bytes on the wire both ways x 10 / 9600; with two "
        "pages in flight the replies overlap the frames, so less is possible)\n",
        lineLimit, lineBytes);
    std::printf("  with the chip  %8.3f s  (+ %zu x 4.5 ms page write, 21 ms wake-up)\n", chipLimit,
                pages);
    std::printf("  ratio          %8.4f    to the line limit\n", upload.seconds / lineLimit);
    std::printf("  ratio          %8.4f    to the limit with the chip\n",
                upload.seconds / chipLimit);
    if (!upload.err.empty()) {
        std::printf("  zentrik-cli said: %s", upload.err.c_str());
    }
    return upload.exitCode == 0 && chipExit == 0 ? 0 : 1;
}
