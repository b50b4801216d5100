// SPDX-License-Identifier: MIT
// The udev rule the Linux package installs, read as udev reads it, against the adapters of the
// lister's copy of a machine (tests/ports/fake-root): ModemManager is kept off every USB
// serial adapter there, and the latency timer set on exactly the FTDI ones.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ports/port_list.h"
#include "support/paths.h"

namespace {

struct RuleFile {
    std::set<std::string> keptOff;  // "0403:6001"
    std::vector<std::string> latencyDrivers;
    std::string latencyValue;
    bool skipsRemove = false;
};

// A rule line as udev splits it: "KEY==\"value\"" matches and "KEY=\"value\"" assignments,
// separated by ", ". The operator is kept with the key ("ATTRS{idVendor}==").
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ',')) {
        const size_t from = field.find_first_not_of(' ');
        const size_t quote = field.find('"');
        if (from == std::string::npos || quote == std::string::npos || field.back() != '"' ||
            quote + 1 >= field.size()) {
            return {};
        }
        fields[field.substr(from, quote - from)] = field.substr(quote + 1, field.size() - quote - 2);
    }
    return fields;
}

RuleFile ReadRule() {
    std::ifstream in(test_paths::SourceDir() + "/packaging/udev/60-zentrik-serial.rules");
    EXPECT_TRUE(in) << "the rule file is missing";
    RuleFile rule;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.starts_with("LABEL=")) {
            continue;
        }
        const std::map<std::string, std::string> fields = Fields(line);
        const auto has = [&fields](const char* key) { return fields.contains(key); };
        if (fields.size() == 3 && has("ATTRS{idVendor}==") && has("ATTRS{idProduct}==") &&
            has("ENV{ID_MM_DEVICE_IGNORE}=") && fields.at("ENV{ID_MM_DEVICE_IGNORE}=") == "1") {
            rule.keptOff.insert(fields.at("ATTRS{idVendor}==") + ":" +
                                fields.at("ATTRS{idProduct}=="));
        } else if (fields.size() == 3 && has("SUBSYSTEM==") &&
                   fields.at("SUBSYSTEM==") == "usb-serial" && has("DRIVER==") &&
                   has("ATTR{latency_timer}=")) {
            rule.latencyDrivers.push_back(fields.at("DRIVER=="));
            rule.latencyValue = fields.at("ATTR{latency_timer}=");
        } else if (line == R"(ACTION=="remove", GOTO="zentrik_serial_end")") {
            rule.skipsRemove = true;
        } else {
            ADD_FAILURE() << "a line this test does not know: " << line;
        }
    }
    return rule;
}

TEST(UdevRule, KeepsModemManagerOffTheAdaptersAndSetsTheFtdiLatencyTimer) {
    const RuleFile rule = ReadRule();
    EXPECT_TRUE(rule.skipsRemove);
    EXPECT_EQ(rule.latencyDrivers, (std::vector<std::string>{"ftdi_sio"}));
    EXPECT_EQ(rule.latencyValue, "1");
    const std::vector<SerialPortInfo> ports =
        ListSerialPorts(test_paths::SourceDir() + "/tests/ports/fake-root");
    int adapters = 0;
    for (const SerialPortInfo& port : ports) {
        // The Arduino is a board with its own USB chip, not an adapter a board hangs on.
        if (!port.usb || port.driver == "cdc_acm") {
            continue;
        }
        ++adapters;
        EXPECT_TRUE(rule.keptOff.contains(port.vendorId + ":" + port.productId))
            << port.devicePath << " " << port.product;
    }
    EXPECT_GE(adapters, 4) << "FTDI, two CP2102 and a CH340";
}

}  // namespace
