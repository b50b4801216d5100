// SPDX-License-Identifier: MIT
#include "avr_options.h"

#include <CLI/CLI.hpp>

#include "chip_models.h"
#include "target_start.h"

namespace {

using target_exit::kUsageError;

constexpr const char* kFooter = R"(
The chip resets into the bootloader (BOOTRST programmed, BOOTSZ for the section the HEX file
starts at) and runs at the clock rate in real time: UART0 is the pty, at the rate and frame
format the firmware sets, one frame time a byte. A byte the host sends at another rate, or
that the firmware sends at a rate the host is not set to, is lost and logged. SIGUSR1 presses
the reset pin: an external reset (EXTRF set in MCUCSR, the other reset causes kept), the clock
running on. A crashed core stands still until then, its clock running on all the same.

The --log file holds one event a line, written as it happens:
  uart <baud> <format>           the firmware switched UART0 on, or changed its settings
  uart off                       the firmware switched it off
  uart text "<line>"             a line of text the firmware sent
  flash erase page <n>           a page erase by SPM (the page counts from address 0)
  flash write page <n>           a page write by SPM
  line lost <n> bytes <how>      bytes no one could read, and why
  reset external                 SIGUSR1 came: the chip starts again from its reset vector
  reset watchdog                 the watchdog ran out: the same, with WDRF
  crash at pc <address>          the core stopped: the firmware ran off its rails
  line host|chip drop|damage     --line-errors struck a byte from the host or from the chip

--reply-latency models a USB adapter's latency timer, as the common ones work: the bytes
from the chip gather in the adapter and reach the host together, when MS have passed since
the first of them came, or at once when 62 have gathered (a full 64-byte USB packet less its
two status bytes). Bytes from the host are not held.
Exit codes: 0 clean, 1 the simulation failed, 2 usage error, 4 the firmware crashed.)";

}  // namespace

std::optional<int> ParseAvrOptions(int argc, char** argv, AvrOptions* options) {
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
    app.add_option("--line-seed", options->lineSeed,
                   "seed of the line errors, so that a run can be played again (default 1)")
        ->option_text("N");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : kUsageError;
    }
    return std::nullopt;
}
