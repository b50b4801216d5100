// SPDX-License-Identifier: MIT
// zentrik-target: the virtual target on a pseudo-terminal, the loader's test peer.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "event_log.h"
#include "link/device_table.h"
#include "options.h"
#include "pseudo_terminal.h"
#include "target_server.h"
#include "target_start.h"

namespace {

using namespace target_exit;

constexpr char kProgram[] = "zentrik-target";

void PrintSummary(const TargetOptions& options, const Bootloader& loader, unsigned violations) {
    std::string flags;
    for (const unsigned flag : loader.IdentifyFlags()) {
        flags += (flags.empty() ? "" : " ") + std::to_string(flag);
    }
    std::printf(
        "device %s, pages written: %u, identify flags seen: %s, jumps: %u, violations: %u\n",
        DeviceNameAndCode(options.deviceCode).c_str(), loader.PagesWritten(),
        flags.empty() ? "none" : flags.c_str(), loader.Jumps(), violations);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    TargetOptions options;
    if (const std::optional<int> code = ParseOptions(argc, argv, &options)) {
        return *code;
    }
    const int stopFd = StartStopSignals(kProgram);
    if (stopFd < 0) {
        return kFailed;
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
    std::printf("%s\n", pty.SlavePath().c_str());
    std::fflush(stdout);

    TargetServer server(options, pty, log, direction);
    std::string error;
    const bool served = server.Serve(stopFd, &error);
    pty.Close();
    int code = log.Violations() > 0 ? kProtocolViolated : kClean;
    if (!served) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        code = kFailed;
    }
    if (!options.flashOut.empty() && !server.Loader().Flash().Save(options.flashOut, &error)) {
        std::fprintf(stderr, "%s: --flash-out: %s\n", kProgram, error.c_str());
        code = kFailed;
    }
    PrintSummary(options, server.Loader(), log.Violations());
    close(stopFd);
    return code;
}
