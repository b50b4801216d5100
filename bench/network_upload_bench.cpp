// SPDX-License-Identifier: MIT
// 16 KiB uploaded and verified with zentrik-cli to the simulated ATmega32 running the real
// bootloader in real time: on its local pseudo-terminal, and over RFC 2217 through Debian's
// ser2net with a relay that holds each direction's bytes 0, 5 and 20 ms (a network's one-way
// delay). The frames go at the fastest rate both ends take, two pages in flight. Prints figures
// and ratios; asserts nothing.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "chip_cases.h"
#include "example_image.h"
#include "simulated_target.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/scratch_dir.h"
#include "support/ser2net_server.h"
#include "support/tcp_relay.h"

namespace {

constexpr size_t kImageBytes = 16 * 1024;
constexpr int kDelaysMs[] = {0, 5, 20};

struct Outcome {
    double seconds = 0;
    int exitCode = -1;
    int chipExit = -1;
};

// One upload to a fresh chip; `delayMs` < 0: on the local pty.
Outcome Upload(const ChipCase& chip, const ScratchDir& work, const std::string& image,
               int delayMs) {
    SimulatedTarget target(chip);
    std::unique_ptr<Ser2netServer> server;
    std::unique_ptr<TcpRelay> relay;
    std::string port = target.Device();
    if (delayMs >= 0) {
        server = std::make_unique<Ser2netServer>(std::vector<Ser2netLine>{{target.Device(), true}});
        if (!server->Ready()) {
            std::fprintf(stderr, "ser2net did not start: %s\n", server->Log().c_str());
            return {};
        }
        relay = std::make_unique<TcpRelay>(server->Port(), std::chrono::milliseconds(delayMs));
        port = "rfc2217://127.0.0.1:" + std::to_string(relay->Port());
    }
    const ProcessResult run = RunProcess(
        {"/usr/bin/env", "-C", work.Path(), test_paths::CliExe(), "upload", "-q", image, "-P", port},
        300);
    Outcome outcome{run.seconds, run.exitCode, target.Stop()};
    if (run.exitCode != 0) {
        std::fprintf(stderr, "%s: %s", port.c_str(), run.err.c_str());
    }
    return outcome;
}

}  // namespace

int main() {
    const ChipCase& chip = Chip("atmega32");
    const Bytes image = PaddedExampleImage(chip, kImageBytes);
    if (image.empty()) {
        return 1;
    }
    ScratchDir work;
    const std::string imagePath = work.Write("image.bin", image);

    std::printf("verified upload of %zu bytes to the simulated %s in real time, frames at the "
                "fastest rate both ends take\n",
                kImageBytes, chip.mcu);
    std::printf("  %-26s %8s %8s  %s\n", "line", "seconds", "x local", "result");
    const Outcome local = Upload(chip, work, imagePath, -1);
    std::printf("  %-26s %8.2f %8.2f  exit %d, chip exit %d\n", "local pty", local.seconds, 1.0,
                local.exitCode, local.chipExit);
    for (const int delay : kDelaysMs) {
        const Outcome over = Upload(chip, work, imagePath, delay);
        const std::string name = "RFC 2217, " + std::to_string(delay) + " ms each way";
        std::printf("  %-26s %8.2f %8.2f  exit %d, chip exit %d\n", name.c_str(), over.seconds,
                    local.seconds > 0 ? over.seconds / local.seconds : 0.0, over.exitCode,
                    over.chipExit);
    }
    return 0;
}
