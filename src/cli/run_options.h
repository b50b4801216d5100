// SPDX-License-Identifier: MIT
#pragma once
// Setting up a run from its options: the targets, the outputs, the ports.

#include <memory>
#include <string>
#include <vector>

#include "cli/frame_trace.h"
#include "cli/options.h"
#include "cli/run_renderer.h"
#include "cli/target_list.h"
#include "link/serial_port.h"

// The targets the options name; false after saying why on stderr (a usage error).
bool TargetsOf(const RunOptions& inputs, std::vector<Target>* targets);

// The outputs a run of `targets` shows itself on: on stdout, or on stderr when stdout carries
// JSON; for one target the lines the command has always printed; for several, live lines on a
// terminal that has room for them, a line an event elsewhere.
std::vector<std::unique_ptr<RunRenderer>> RunOutputs(const RunOptions& inputs,
                                                     const std::vector<Target>& targets,
                                                     const std::string& operation);

// Where human text goes: stdout, or stderr when stdout carries JSON.
std::FILE* InfoStream(const RunOptions& inputs);

// A plain port, or with -v one that traces its bytes into `sink`.
std::unique_ptr<CSerialPort> MakePort(const RunOptions& inputs, FrameTrace::Sink sink,
                                      FrameTrace::SecondsNow now);
