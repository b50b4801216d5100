// SPDX-License-Identifier: MIT
#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/port_listing.h"
#include "ports/port_list.h"

namespace {

struct PortsOptions {
    bool json = false;
};

int ListPorts(const PortsOptions& options) {
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    const std::string listing = options.json ? PortListingJson(ports) : PortListingText(ports);
    std::fputs(listing.c_str(), stdout);
    if (ports.empty()) {
        std::fprintf(stderr, "no serial devices found\n");
    }
    return 0;
}

}  // namespace

Command AddPortsCommand(CLI::App& app) {
    auto options = std::make_shared<PortsOptions>();
    CLI::App* command = app.add_subcommand(
        "ports", "List the serial devices with their USB ids and serial numbers (opens none)");
    command->add_flag("--json", options->json, "one JSON object a line on stdout");
    return {command, [options] { return ListPorts(*options); }};
}
