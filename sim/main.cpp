// zentrik-target: the virtual target on a pseudo-terminal, the loader's test peer.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "event_log.h"
#include "link/device_table.h"
#include "options.h"
#include "pseudo_terminal.h"
#include "stop_signals.h"
#include "target_server.h"

namespace {

constexpr int kClean = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr int kProtocolViolated = 3;

// "mega8" from the label "Device: mega8".
const char* DeviceName(const char* label) {
    const char* colon = std::strchr(label, ':');
    return colon != nullptr ? colon + 2 : label;
}

void PrintSummary(const TargetOptions& options, const Bootloader& loader, unsigned violations) {
    const DeviceInfo* device = FindDevice(options.deviceCode);
    std::string flags;
    for (const unsigned flag : loader.IdentifyFlags()) {
        flags += (flags.empty() ? "" : " ") + std::to_string(flag);
    }
    std::printf(
        "device 0x%02X (%s), pages written: %u, identify flags seen: %s, jumps: %u, "
        "violations: %u\n",
        options.deviceCode, device != nullptr ? DeviceName(device->text) : "unknown",
        loader.PagesWritten(), flags.empty() ? "none" : flags.c_str(), loader.Jumps(), violations);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    TargetOptions options;
    if (const std::optional<int> code = ParseOptions(argc, argv, &options)) {
        return *code;
    }
    // A reader of our stdout that went away must not cost the flash image.
    signal(SIGPIPE, SIG_IGN);
    const int stopFd = StopSignals();
    if (stopFd < 0) {
        std::perror("zentrik-target: signalfd");
        return kFailed;
    }
    EventLog log;
    if (!log.Open(options.logPath)) {
        std::fprintf(stderr, "zentrik-target: --log: cannot create '%s'\n",
                     options.logPath.c_str());
        return kUsageError;
    }
    PseudoTerminal pty;
    std::string error;
    if (!pty.Open(&error)) {
        std::fprintf(stderr, "zentrik-target: %s\n", error.c_str());
        return kFailed;
    }
    if (!options.linkPath.empty() && !pty.Link(options.linkPath, &error)) {
        std::fprintf(stderr, "zentrik-target: --link: %s\n", error.c_str());
        return kUsageError;
    }
    std::printf("%s\n", pty.SlavePath().c_str());
    std::fflush(stdout);

    TargetServer server(options, pty, log);
    const bool served = server.Serve(stopFd, &error);
    pty.Close();
    int code = log.Violations() > 0 ? kProtocolViolated : kClean;
    if (!served) {
        std::fprintf(stderr, "zentrik-target: %s\n", error.c_str());
        code = kFailed;
    }
    if (!options.flashOut.empty() && !server.Loader().Flash().Save(options.flashOut, &error)) {
        std::fprintf(stderr, "zentrik-target: --flash-out: %s\n", error.c_str());
        code = kFailed;
    }
    PrintSummary(options, server.Loader(), log.Violations());
    close(stopFd);
    return code;
}
