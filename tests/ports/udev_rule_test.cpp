// SPDX-License-Identifier: MIT
// The udev rule the Linux package installs, read as udev reads it, against the adapters of the
// lister's copy of a machine (tests/ports/fake-root): ModemManager is kept off every USB
// serial adapter there, and the latency timer set on exactly the FTDI ones.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "ports/port_list.h"
#include "support/paths.h"

namespace {

struct RuleFile {
    std::set<std::string> keptOff;  // "0403:6001"
    std::vector<std::string> latencyDrivers;
    std::string latencyValue;
    bool skipsRemove = false;
};

RuleFile ReadRule() {
    std::ifstream in(test_paths::SourceDir() + "/packaging/udev/60-zentrik-serial.rules");
    EXPECT_TRUE(in) << "the rule file is missing";
    const std::regex keepOff(
        R"re(ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", )re"
        R"re(ENV\{ID_MM_DEVICE_IGNORE\}="1")re");
    const std::regex latency(
        R"re(SUBSYSTEM=="usb-serial", DRIVER=="([a-z_]+)", ATTR\{latency_timer\}="([0-9]+)")re");
    RuleFile rule;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch match;
        if (line.empty() || line[0] == '#' || line.starts_with("LABEL=")) {
            continue;
        }
        if (std::regex_match(line, match, keepOff)) {
            rule.keptOff.insert(match[1].str() + ":" + match[2].str());
        } else if (std::regex_match(line, match, latency)) {
            rule.latencyDrivers.push_back(match[1]);
            rule.latencyValue = match[2];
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
