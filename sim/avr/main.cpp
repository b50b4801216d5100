// SPDX-License-Identifier: MIT
// zentrik-avr: a simulated ATmega running the real bootloader and application on libsimavr,
// UART0 on a pseudo-terminal.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "avr_options.h"
#include "chip_runner.h"
#include "event_log.h"
#include "firmware_files.h"
#include "image/flash_image.h"
#include "image/whole_file.h"
#include "power_cut.h"
#include "pseudo_terminal.h"
#include "reset_signal.h"
#include "self_programming.h"
#include "simulated_chip.h"
#include "target_start.h"
#include "uart_bridge.h"

namespace {

using namespace target_exit;

constexpr char kProgram[] = "zentrik-avr";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
    return kUsageError;
}

// Everything from the command line into the chip, before anything is printed on stdout.
int LoadChip(const AvrOptions& options, SimulatedChip& chip) {
    std::string error;
    const ChipModel& model = *FindChip(options.mcu);
    if (!chip.Create(model, options.clockHz, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return kFailed;
    }
    // 64 KiB each: kept off the stack.
    auto image = std::make_unique<FlashImage>();
    if (!ReadHexFile(options.firmware, image.get(), &error)) {
        return UsageError("--firmware: " + error);
    }
    if (!chip.LoadBootloader(*image, &error)) {
        return UsageError("--firmware: " + options.firmware + ": " + error);
    }
    if (!options.application.empty()) {
        image = std::make_unique<FlashImage>();
        if (!ReadHexFile(options.application, image.get(), &error)) {
            return UsageError("--app: " + error);
        }
        if (!chip.LoadApplication(*image, &error)) {
            return UsageError("--app: " + options.application + ": " + error);
        }
    }
    if (!options.eeprom.empty()) {
        std::vector<uint8_t> bytes;
        if (!ReadRawFile(options.eeprom, model.eepromBytes, &bytes, &error) ||
            !chip.LoadEeprom(bytes, &error)) {
            return UsageError("--eeprom: " + error);
        }
    }
    chip.Reset();
    return kClean;
}

void PrintSummary(const SimulatedChip& chip, const ChipRunner& runner,
                  const SelfProgramming& programming, const UartBridge& bridge) {
    std::printf(
        "%s at %u Hz: %.3f s simulated (at worst %.1f ms behind the clock), pages erased: %u, "
        "pages written: %u, bytes lost on the line: %u%s\n",
        chip.Model().name, chip.ClockHz(), runner.SimulatedSeconds(),
        1000 * runner.WorstLagSeconds(), programming.PagesErased(), programming.PagesWritten(),
        bridge.BytesLost(), runner.Crashed() ? ", crashed" : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    AvrOptions options;
    if (const std::optional<int> code = ParseAvrOptions(argc, argv, &options)) {
        return *code;
    }
    const int stopFd = StartStopSignals(kProgram);
    if (stopFd < 0) {
        return kFailed;
    }
    const int resetFd = ResetSignal();
    if (resetFd < 0) {
        std::fprintf(stderr, "%s: signalfd for SIGUSR1: %s\n", kProgram, std::strerror(errno));
        return kFailed;
    }
    SimulatedChip chip;
    if (const int code = LoadChip(options, chip); code != kClean) {
        return code;
    }
    EventLog log;
    PseudoTerminal pty;
    if (const std::optional<int> code =
            OpenTargetSide(kProgram, options.logPath, options.linkPath, log, pty)) {
        return *code;
    }

    DirectionLine direction;
    if (const std::optional<int> code = OpenDirectionLine(
            kProgram, options.directionWiring, options.directionSocket, direction)) {
        return *code;
    }

    SelfProgramming programming(chip, log);
    PowerCut powerCut(chip, programming, log, options.powerCut);
    UartBridge bridge(chip, log, pty);
    bridge.SetAdapter(options.replyLatencyMs);
    bridge.SetNoise(options.lineErrors, options.lineSeed, options.lineErrorsAbove);
    bridge.SetEcho(options.echo, options.echoCollision);
    if (direction.Modelled()) {
        bridge.SetDirection(&direction);
    }
    ChipRunner runner(chip, bridge, pty, log, !options.fast);
    std::printf("%s\n", pty.SlavePath().c_str());
    std::fflush(stdout);

    std::string error;
    const bool ran = runner.Run(stopFd, resetFd, &error);
    pty.Close();
    int code = runner.Crashed() ? kFirmwareCrashed : kClean;
    if (!ran) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        code = kFailed;
    }
    if (!options.flashOut.empty()) {
        const std::vector<uint8_t> flash = chip.Flash();
        std::string reason;
        if (!ReplaceFile(options.flashOut, flash.data(), flash.size(), reason)) {
            std::fprintf(stderr, "%s: --flash-out: %s: %s\n", kProgram, options.flashOut.c_str(),
                         reason.c_str());
            code = kFailed;
        }
    }
    PrintSummary(chip, runner, programming, bridge);
    close(resetFd);
    close(stopFd);
    return code;
}
