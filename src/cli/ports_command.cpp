// SPDX-License-Identifier: MIT
#include <cstdio>
#include <memory>

#include "cli/options.h"
#include "cli/port_listing.h"
#include "ports/port_list.h"

int RunPorts(const PortsOptions& options) {
    const std::vector<SerialPortInfo> ports = ListSerialPorts();
    const std::string listing = options.json ? PortListingJson(ports) : PortListingText(ports);
    std::fputs(listing.c_str(), stdout);
    if (ports.empty()) {
        std::fprintf(stderr, "no serial devices found\n");
    }
    return 0;
}
