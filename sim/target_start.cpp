// SPDX-License-Identifier: MIT
#include "target_start.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "stop_signals.h"

int StartStopSignals(const char* program) {
    signal(SIGPIPE, SIG_IGN);
    const int stopFd = StopSignals();
    if (stopFd < 0) {
        std::fprintf(stderr, "%s: signalfd: %s\n", program, std::strerror(errno));
    }
    return stopFd;
}

std::optional<int> OpenTargetSide(const char* program, const std::string& logPath,
                                  const std::string& linkPath, EventLog& log, PseudoTerminal& pty) {
    if (!log.Open(logPath)) {
        std::fprintf(stderr, "%s: --log: cannot create '%s'\n", program, logPath.c_str());
        return target_exit::kUsageError;
    }
    std::string error;
    if (!pty.Open(&error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return target_exit::kFailed;
    }
    if (!linkPath.empty() && !pty.Link(linkPath, &error)) {
        std::fprintf(stderr, "%s: --link: %s\n", program, error.c_str());
        return target_exit::kUsageError;
    }
    return std::nullopt;
}

std::optional<int> OpenDirectionLine(const char* program, const std::string& wiring,
                                     const std::string& socketPath, DirectionLine& line) {
    DirectionWiring parsed;
    if (wiring.empty() || !ParseDirectionWiring(wiring, &parsed)) {
        return std::nullopt;
    }
    std::string error;
    if (!line.Open(parsed, socketPath, &error)) {
        std::fprintf(stderr, "%s: --direction-socket: %s\n", program, error.c_str());
        return target_exit::kUsageError;
    }
    return std::nullopt;
}
