// SPDX-License-Identifier: MIT
#pragma once
// What every simulated target does before it serves a host, and the exit codes they share:
// the stop signals, the event log, and the pty with its link, each failure said on stderr
// under the program's name.

#include <optional>
#include <string>

#include "direction_line.h"
#include "event_log.h"
#include "pseudo_terminal.h"

namespace target_exit {
constexpr int kClean = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr int kProtocolViolated = 3;  // zentrik-target: the host broke the protocol
constexpr int kFirmwareCrashed = 4;   // zentrik-avr: the firmware ran off the rails
}  // namespace target_exit

// SIGTERM and SIGINT as a descriptor (see StopSignals), with SIGPIPE ignored: a reader of our
// stdout that went away must not cost the flash image. -1 after saying why.
int StartStopSignals(const char* program);

// Opens `log` at `logPath` and `pty`, linked at `linkPath` unless it is empty. Nothing when both
// are ready, otherwise the exit code.
std::optional<int> OpenTargetSide(const char* program, const std::string& logPath,
                                  const std::string& linkPath, EventLog& log, PseudoTerminal& pty);
// Opens `line` when the host's adapter is switched by a modem line (`wiring` not empty).
// Nothing when ready or not wanted, otherwise the exit code.
std::optional<int> OpenDirectionLine(const char* program, const std::string& wiring,
                                     const std::string& socketPath, DirectionLine& line);
