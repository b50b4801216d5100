// SPDX-License-Identifier: MIT
// What stands between a user and a port, on the copy of a machine in tests/ports/fake-root: an
// FTDI adapter held by screen with its latency timer at 16 ms, ModemManager kept off it by the
// udev rule but not off the CP2102, brltty beside a CH340; and the permission rule as a table.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/port_listing.h"
#include "ports/port_diagnosis.h"
#include "ports/port_list.h"
#include "support/paths.h"

namespace {

std::string FakeRoot() {
    return test_paths::SourceDir() + "/tests/ports/fake-root";
}

const UserIdentity kAlice{.uid = 1000, .groups = {1000, 46}, .name = "alice"};

NodeFacts Node(unsigned mode, unsigned uid, unsigned gid, const char* group,
               std::vector<std::string> members = {}) {
    return {
        .mode = mode, .uid = uid, .gid = gid, .groupName = group, .members = std::move(members)};
}

SerialPortInfo Port(const std::string& device) {
    const std::vector<SerialPortInfo> ports = ListSerialPorts(FakeRoot());
    const auto found = std::find_if(ports.begin(), ports.end(), [&](const SerialPortInfo& port) {
        return port.devicePath == device;
    });
    EXPECT_NE(found, ports.end()) << device;
    return found == ports.end() ? SerialPortInfo{} : *found;
}

TEST(PortAccess, TheKernelsRuleAndTheFixThatGivesTheRight) {
    const NodeFacts dialout = Node(0660, 0, 20, "dialout");
    const NodeFacts listed = Node(0660, 0, 20, "dialout", {"bob", "alice"});
    const struct {
        const char* name;
        NodeFacts node;
        UserIdentity user;
        bool mayOpen;
        const char* fix;
    } cases[] = {
        {"root", dialout, {.uid = 0, .groups = {0}, .name = "root"}, true, ""},
        {"in the group", dialout, {.uid = 1000, .groups = {1000, 20}, .name = "alice"}, true, ""},
        {"not in the group", dialout, kAlice, false,
         "sudo usermod -aG dialout $USER, then log out and in again"},
        {"added since the session began", listed, kAlice, false,
         "log out and in again (or run: newgrp dialout)"},
        {"open to everyone", Node(0666, 0, 20, "dialout"), kAlice, true, ""},
        {"its owner", Node(0600, 1000, 5, "tty"), kAlice, true, ""},
        {"only root", Node(0600, 0, 0, "root"), kAlice, false,
         "a udev rule must give it a group with read and write access"},
        {"the group may only read", Node(0640, 0, 46, "plugdev"), kAlice, false,
         "a udev rule must give the group read and write access"},
    };
    for (const auto& c : cases) {
        const AccessVerdict verdict = DecideAccess(c.node, c.user);
        EXPECT_EQ(verdict.mayOpen, c.mayOpen) << c.name << ": " << verdict.why;
        EXPECT_EQ(verdict.fix, c.fix) << c.name;
    }
    EXPECT_EQ(DecideAccess(dialout, kAlice).why,
              "rw-rw----, group dialout: this session is not in dialout");
}

TEST(PortDiagnosis, TheHolderTheLatencyTimerAndTheServicesInTheWay) {
    const PortDiagnosis ftdi = DiagnosePort(Port("/dev/ttyUSB0"), kAlice, FakeRoot());
    EXPECT_TRUE(ftdi.examined);
    EXPECT_TRUE(ftdi.access.has_value()) << "its node is in the tree";
    EXPECT_EQ(ftdi.holders, (std::vector<std::string>{"4242 (screen)"}));
    EXPECT_TRUE(ftdi.holdersComplete);
    EXPECT_EQ(ftdi.latencyTimerMs, 16u);
    EXPECT_EQ(ftdi.latencyFix,
              "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer (the udev "
              "rule 60-zentrik-serial.rules sets it at each plug-in)");
    EXPECT_TRUE(ftdi.obstacles.empty()) << "the udev rule keeps ModemManager off it";

    const PortDiagnosis cp2102 = DiagnosePort(Port("/dev/ttyUSB1"), kAlice, FakeRoot());
    EXPECT_FALSE(cp2102.access.has_value()) << "no node in the tree";
    EXPECT_TRUE(cp2102.holders.empty());
    EXPECT_FALSE(cp2102.latencyTimerMs) << "only FTDI chips have the timer";
    ASSERT_EQ(cp2102.obstacles.size(), 1u);
    EXPECT_TRUE(cp2102.obstacles[0].starts_with("ModemManager runs")) << cp2102.obstacles[0];

    const PortDiagnosis ch340 = DiagnosePort(Port("/dev/ttyUSB10"), kAlice, FakeRoot());
    ASSERT_EQ(ch340.obstacles.size(), 2u);
    EXPECT_TRUE(ch340.obstacles[1].starts_with("brltty runs")) << ch340.obstacles[1];
    EXPECT_NE(ch340.obstacles[1].find("sudo apt remove brltty"), std::string::npos);

    EXPECT_TRUE(DiagnosePort(Port("/dev/ttyS0"), kAlice, FakeRoot()).obstacles.empty())
        << "neither service takes a UART on the board";
}

TEST(PortDiagnosis, TheVerboseListingSaysEachTroubleWithItsFix) {
    const std::vector<SerialPortInfo> ports = ListSerialPorts(FakeRoot());
    std::vector<PortDiagnosis> diagnoses;
    for (const SerialPortInfo& port : ports) {
        diagnoses.push_back(DiagnosePort(port, kAlice, FakeRoot()));
    }
    const std::string text = PortListingText(ports, diagnoses);
    for (const char* line : {
             "  driver: ftdi_sio\n",
             "  held by: 4242 (screen)\n",
             "  latency timer: 16 ms; fix: echo 1 | sudo tee "
             "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer",
             "  access: no device node /dev/ttyUSB1\n",
             "  held by: no process\n",
             "  in the way: ModemManager runs",
             "  in the way: brltty runs",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(PortListingText(ports).find("driver:"), std::string::npos) << "only with -v";
}

}  // namespace
