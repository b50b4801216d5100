// SPDX-License-Identifier: MIT
#include "cli/run_options.h"

#include <cstdio>

#include "cli/classic_output.h"
#include "cli/decimal_option.h"
#include "cli/json_events.h"
#include "cli/live_lines.h"
#include "cli/port_argument.h"
#include "cli/target_lines.h"
#include "cli/terminal.h"
#include "cli/traced_port.h"

namespace {

constexpr char kDefaultPort[] = "com1";
constexpr unsigned kMaxResetWaitSeconds = 3600;

}  // namespace

void AddOutputOptions(CLI::App& command, RunInputs& inputs) {
    command.add_flag("-q,--quiet", inputs.quiet, "print errors only");
    command.add_flag(
        "--json", inputs.json,
        "one JSON object an event on stdout (see zentrik-cli(1)); text goes to stderr");
    command.add_flag("-v,--verbose", inputs.verbose,
                     "trace every frame in hex on stderr; twice: the wake-up and time-outs too");
}

void AddResetOptions(CLI::App& command, ResetEntry& entry) {
    command
        .add_option_function<std::string>(
            "--reset",
            [&entry](const std::string& line) {
                entry.line = line == "dtr" ? ResetLine::Dtr : ResetLine::Rts;
            },
            "pulse this modem line before asking for the bootloader, for a board whose reset "
            "is wired to it")
        ->check(CLI::IsMember({"dtr", "rts"}))
        ->type_name("dtr|rts");
    AddDecimalOption(command, "--wait-for-reset",
                     "say \"press reset now\" and ask for the bootloader until it answers, for "
                     "up to SECONDS (before a file name: --wait-for-reset=SECONDS)",
                     1, kMaxResetWaitSeconds,
                     [&entry](unsigned seconds) { entry.waitSeconds = seconds; })
        ->expected(0, 1)
        ->default_str(std::to_string(kDefaultResetWaitSeconds))
        ->type_name("SECONDS");
}

void AddRunOptions(CLI::App& command, RunInputs& inputs) {
    command
        .add_option("-P,--port", inputs.ports,
                    "com1..com4, a device path, or usb:SERIAL (see ports); again for more "
                    "ports, which run side by side (default com1)")
        ->expected(1)
        ->take_all();
    command.add_option("-b,--baud", inputs.wakeBaudText, "baud rate of the targets' application")
        ->check(CLI::IsMember({"9600", "19200", "38400", "115200"}))
        ->capture_default_str();
    command
        .add_option_function<std::string>(
            "-a,--address",
            [&inputs](const std::string& text) {
                std::string error;
                if (!ParseAddressList(text, &inputs.addresses, &error)) {
                    throw CLI::ValidationError(error);
                }
            },
            "target address on a shared line, 0 for the plain wake-up; a list or ranges "
            "(1-8,12) for several targets on each port, one after another (default 0)")
        ->type_name("LIST");
    AddResetOptions(command, inputs.reset);
    AddOutputOptions(command, inputs);
    CLI::Option* keepGoing =
        command.add_flag("--keep-going")
            ->description("go on with the other targets after a failure (the default)");
    CLI::Option* failFast = command.add_flag("--fail-fast", inputs.failFast,
                                             "start no further target after the first failure");
    keepGoing->excludes(failFast);
}

bool TargetsOf(const RunInputs& inputs, std::vector<Target>* targets) {
    std::string error;
    const std::vector<std::string> ports =
        inputs.ports.empty() ? std::vector<std::string>{kDefaultPort} : inputs.ports;
    // A port has one DTR and one RTS: wired to the resets of a shared line, the pulse would put
    // every board on it in its bootloader at once, all answering the same frames.
    if (inputs.reset.line != ResetLine::None && inputs.addresses.size() > 1) {
        error = "--reset pulses the line of every board on the port: give one address with it";
    }
    if (!error.empty() || !ListTargets(ports, inputs.addresses, targets, &error) ||
        !RefusePortAliases(ports, PortDevice, &error)) {
        std::fprintf(stderr, "zentrik-cli: %s\n", error.c_str());
        if (inputs.json) {
            WriteJsonUsageError(error);
        }
        return false;
    }
    return true;
}

std::FILE* InfoStream(const RunInputs& inputs) {
    return inputs.json ? stderr : stdout;
}

std::vector<std::unique_ptr<RunRenderer>> RunOutputs(const RunInputs& inputs,
                                                     const std::vector<Target>& targets,
                                                     const std::string& operation) {
    std::vector<std::unique_ptr<RunRenderer>> outputs;
    std::FILE* info = InfoStream(inputs);
    // Trace lines would tear a line redrawn in place: with -v every line stays where it is.
    const bool terminal = IsTerminal(info) && inputs.verbose == 0;
    if (targets.size() == 1) {
        outputs.push_back(std::make_unique<ClassicOutput>(info, inputs.quiet, terminal));
    } else if (terminal && targets.size() + 2 <= TerminalRows(info)) {
        outputs.push_back(std::make_unique<LiveLines>(info, inputs.quiet, targets));
    } else {
        outputs.push_back(std::make_unique<TargetLines>(info, inputs.quiet));
    }
    if (inputs.json) {
        outputs.push_back(std::make_unique<JsonEvents>(stdout, operation));
    }
    return outputs;
}

std::unique_ptr<CSerialPort> MakePort(const RunInputs& inputs, FrameTrace::Sink sink,
                                      FrameTrace::Clock now) {
    if (inputs.verbose == 0) {
        return std::make_unique<CSerialPort>();
    }
    return std::make_unique<TracedPort>(
        FrameTrace(inputs.verbose, std::move(sink), std::move(now)));
}
