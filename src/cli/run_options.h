// SPDX-License-Identifier: MIT
#pragma once
// The options of a command that runs on targets (check, upload): -P and -a for many targets,
// -b, and how the run is shown (-q, --json, -v) and ended (--keep-going, --fail-fast).

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cli/frame_trace.h"
#include "cli/run_renderer.h"
#include "cli/target_list.h"
#include "link/serial_port.h"
#include "ops/reset_entry.h"

struct RunInputs {
    std::vector<std::string> ports;
    std::vector<uint8_t> addresses = {0};
    std::string wakeBaudText = "9600";
    bool quiet = false;
    bool json = false;
    int verbose = 0;
    bool failFast = false;
    ResetEntry reset;
};

void AddRunOptions(CLI::App& command, RunInputs& inputs);
// A way into the bootloader without the application: --reset dtr|rts, --wait-for-reset.
void AddResetOptions(CLI::App& command, ResetEntry& entry);
// How a command that is not run on many targets (dump) is shown: -q, --json, -v.
void AddOutputOptions(CLI::App& command, RunInputs& inputs);

// The targets the options name; false after saying why on stderr (a usage error).
bool TargetsOf(const RunInputs& inputs, std::vector<Target>* targets);

// The outputs a run of `targets` shows itself on: on stdout, or on stderr when stdout carries
// JSON; for one target the lines the command has always printed; for several, live lines on a
// terminal that has room for them, a line an event elsewhere.
std::vector<std::unique_ptr<RunRenderer>> RunOutputs(const RunInputs& inputs,
                                                     const std::vector<Target>& targets,
                                                     const std::string& operation);

// Where human text goes: stdout, or stderr when stdout carries JSON.
std::FILE* InfoStream(const RunInputs& inputs);

// A plain port, or with -v one that traces its bytes into `sink`.
std::unique_ptr<CSerialPort> MakePort(const RunInputs& inputs, FrameTrace::Sink sink,
                                      FrameTrace::Clock now);
