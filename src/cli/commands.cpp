// SPDX-License-Identifier: MIT
// The commands with little of their own: check (a session on each target), convert and ports.

#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/json_events.h"
#include "cli/options.h"
#include "cli/port_listing.h"
#include "cli/session.h"
#include "image/hex_image.h"
#include "ops/target_check.h"
#include "ports/port_list.h"

namespace {

TargetEnd CheckOne(TargetSession& session) {
    LinkInputs inputs;
    if (!session.ResolveLink(&inputs)) {
        return {};
    }
    const CheckOutcome outcome = CheckTarget(inputs, session.Port(), session.Link(), session.Ui());
    const TargetOutcome result = outcome.Ok()                   ? TargetOutcome::Ok
                                 : session.Ui().StopRequested() ? TargetOutcome::Interrupted
                                                                : TargetOutcome::Failed;
    return {result, outcome.woken && !outcome.jumpAcknowledged};
}

}  // namespace

int RunCheck(const RunOptions& options) {
    return RunOnTargets(Operation::Check, options, nullptr, CheckOne);
}

int RunConvert(const ConvertOptions& options) {
    HexError error;
    if (!ConvertHexToImage(options.hexPath, options.pageSize, options.imagePath, &error)) {
        std::fprintf(stderr, "%s\n", DescribeHexError(error).c_str());
        return kExitFailed;
    }
    if (!options.quiet) {
        std::error_code sizeError;
        const auto bytes = std::filesystem::file_size(options.imagePath, sizeError);
        const uintmax_t pages = bytes / options.pageSize;
        std::printf("%s: %ju %s, %ju bytes\n", options.imagePath.c_str(), pages,
                    pages == 1 ? "page" : "pages", static_cast<uintmax_t>(bytes));
    }
    return kExitOk;
}

int RunPorts(const PortsOptions& options) {
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    const std::string listing = options.json ? PortListingJson(ports) : PortListingText(ports);
    std::fputs(listing.c_str(), stdout);
    if (ports.empty()) {
        std::fprintf(stderr, "no serial devices found\n");
    }
    return kExitOk;
}
