// SPDX-License-Identifier: MIT
#include "avr_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "chip_models.h"
#include "direction_line.h"
#include "target_start.h"

namespace {

using target_exit::kUsageError;

constexpr const char* kFooter = R"(
The chip resets into the bootloader (BOOTRST programmed, BOOTSZ for the section the HEX file
starts at) and runs at the clock rate in real time: UART0 is the pty, at the rate and frame
format the firmware sets, one frame time a byte. A byte the host sends at another rate, or
that the firmware sends at a rate the host is not set to, is lost and logged. SIGUSR1 presses
the reset pin: an external reset (EXTRF set in MCUCSR, the other reset causes kept), the clock
running on. A crashed core stands still until then, its clock running on all the same (what
it sent before still reaches the host).

The --log file holds one event a line, written as it happens:
  uart <baud> <format>           the firmware switched UART0 on, or changed its settings
  uart off                       the firmware switched it off
  uart text "<line>"             a line of text the firmware sent
  flash erase page <n>           a page erase by SPM (the page counts from address 0)
  flash write page <n>           a page write by SPM
  line lost <n> bytes <how>      bytes no one could read, and why
  reset external                 SIGUSR1 came: the chip starts again from its reset vector
  reset watchdog                 the watchdog ran out: the same, with WDRF
  power cut in <operation> at <p> %: <n> of its <m> changed bits as before
                                 --power-cut struck: the chip starts again
  reset power-on                 ... from its reset vector, PORF alone in MCUCSR
  crash at pc <address>          the core stopped: the firmware ran off its rails
  line host|chip drop|damage     --line-errors struck a byte from the host or from the chip
  line chip collision            --direction: the chip sent while the host's transmitter was on

--reply-latency models a USB adapter's latency timer, as the common ones work: the bytes
from the chip gather in the adapter and reach the host together, when MS have passed since
the first of them came, or at once when 62 have gathered (a full 64-byte USB packet less its
two status bytes). Bytes from the host are not held.
Exit codes: 0 clean, 1 the simulation failed, 2 usage error, 4 the firmware crashed.)";

// "N:F" into `plan` (when given); false when it is no such thing.
bool ParsePowerCut(const std::string& text, PowerCutPlan* plan) {
    unsigned operation = 0;
    double fraction = -1;
    char end = 0;
    if (std::sscanf(text.c_str(), "%u:%lf%c", &operation, &fraction, &end) != 2 || operation == 0 ||
        fraction < 0 || fraction > 1) {
        return false;
    }
    if (plan != nullptr) {
        plan->operation = operation;
        plan->fraction = fraction;
    }
    return true;
}

}  // namespace

std::optional<int> ParseAvrOptions(int argc, char** argv, AvrOptions* options) {
    std::string powerCut;
    CLI::App app{
        "zentrik-avr: a simulated ATmega on a pseudo-terminal. It prints the pty's path as its "
        "first line and runs the firmware until SIGTERM or SIGINT, then writes the flash and "
        "prints a summary. SIGUSR1 resets the chip as its reset pin would.",
        "zentrik-avr"};
    app.footer(kFooter);
    app.add_option("--mcu", options->mcu, "the chip: " + ChipNames())
        ->required()
        ->check([](const std::string& name) {
            return FindChip(name) != nullptr ? std::string() : "one of " + ChipNames();
        });
    app.add_option("--firmware", options->firmware, "the bootloader's HEX file")
        ->required()
        ->option_text("HEX");
    app.add_option("--app", options->application, "a HEX file for the application section")
        ->option_text("HEX");
    app.add_option("--eeprom", options->eeprom, "raw EEPROM contents from address 0")
        ->option_text("FILE");
    app.add_option("--flash-out", options->flashOut, "write the whole flash here at exit")
        ->option_text("FILE");
    app.add_option("--log", options->logPath, "log events here, one a line")->option_text("FILE");
    app.add_option("--link", options->linkPath, "also make PATH a symlink to the pty")
        ->option_text("PATH");
    app.add_option("--clock", options->clockHz, "crystal frequency in Hz (default 7372800)")
        ->check(CLI::Range(1'000'000u, 16'000'000u))
        ->option_text("HZ");
    app.add_flag("--fast", options->fast,
                 "run as fast as the machine allows instead of in real time (the line timing "
                 "stays exact in the chip's own time)");
    app.add_option("--reply-latency", options->replyLatencyMs,
                   "hold the chip's bytes as a USB adapter's latency timer does, MS from the "
                   "first held (16 on common adapters; default 0, none); see below")
        ->check(CLI::Range(0u, 10000u))
        ->option_text("MS");
    app.add_option("--line-errors", options->lineErrors,
                   "fault: drop or damage (one bit flipped) each byte on the line, both ways, "
                   "with this chance, at most one in 256 bytes of each way")
        ->check(CLI::Range(0.0, 1.0))
        ->option_text("RATE");
    app.add_option("--line-errors-above", options->lineErrorsAbove,
                   "with --line-errors: they strike only while the UART runs faster than BAUD, "
                   "as on a cable that carries the slower rates cleanly")
        ->option_text("BAUD");
    app.add_option("--power-cut", powerCut,
                   "fault: cut the power during the N-th page erase, page write or EEPROM write "
                   "(counted together from 1, as the firmware starts them), F of the way through "
                   "it (0 to 1): each bit it changes is left as before with the chance 1 - F; "
                   "then the chip starts as after a power-on")
        ->check([](const std::string& text) {
            return ParsePowerCut(text, nullptr) ? std::string() : "N:F, N from 1, F from 0 to 1";
        })
        ->option_text("N:F");
    app.add_option("--power-cut-seed", options->powerCut.seed,
                   "seed of the bits a power cut tears (default 1)")
        ->option_text("N");
    app.add_option("--line-seed", options->lineSeed,
                   "seed of the line errors, so that a run can be played again (default 1)")
        ->option_text("N");
    app.add_flag("--echo", options->echo,
                 "the host's adapter hands back every byte the host sends as it ends on the "
                 "line (a half-duplex RS-485 line)");
    app.add_option("--echo-collision", options->echoCollision,
                   "fault: with --echo, the echo of the host's N-th byte comes back changed, as "
                   "another sender on the bus would change it")
        ->option_text("N");
    app.add_option("--direction", options->directionWiring, DirectionHelp("chip"))
        ->check(DirectionWiringProblem)
        ->option_text("LINE");
    app.add_option("--direction-socket", options->directionSocket, kDirectionSocketHelp)
        ->option_text("PATH");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kUsageError;
    }
    if (options->directionWiring.empty() != options->directionSocket.empty()) {
        std::fprintf(stderr, "zentrik-avr: --direction and --direction-socket go together\n");
        return kUsageError;
    }
    if (!options->directionWiring.empty() && options->fast) {
        // The host's lines change on the monotonic clock, which only the real-time chip keeps.
        std::fprintf(stderr, "zentrik-avr: --direction needs the chip in real time, not --fast\n");
        return kUsageError;
    }
    if (!powerCut.empty()) {
        ParsePowerCut(powerCut, &options->powerCut);
    }
    return std::nullopt;
}
