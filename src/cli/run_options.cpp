// SPDX-License-Identifier: MIT
#include "cli/run_options.h"

#include <cstdio>

#include "cli/classic_output.h"
#include "cli/json_events.h"
#include "cli/live_lines.h"
#include "cli/port_argument.h"
#include "cli/target_lines.h"
#include "cli/terminal.h"
#include "cli/traced_port.h"

namespace {

constexpr char kDefaultPort[] = "com1";

}  // namespace

bool TargetsOf(const RunOptions& inputs, std::vector<Target>* targets) {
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

std::FILE* InfoStream(const RunOptions& inputs) {
    return inputs.json ? stderr : stdout;
}

std::vector<std::unique_ptr<RunRenderer>> RunOutputs(const RunOptions& inputs,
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

std::unique_ptr<CSerialPort> MakePort(const RunOptions& inputs, FrameTrace::Sink sink,
                                      FrameTrace::SecondsNow now) {
    if (inputs.verbose == 0) {
        return std::make_unique<CSerialPort>();
    }
    return std::make_unique<TracedPort>(
        FrameTrace(inputs.verbose, std::move(sink), std::move(now)));
}
