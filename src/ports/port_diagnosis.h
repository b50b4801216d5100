// SPDX-License-Identifier: MIT
#pragma once
// What stands between this user and a serial port, found as the lister finds the ports: from
// the system's description of its devices and processes alone, with no device opened. The
// troubles are the ones outside any uploader: no right to open the device, another program
// holding it, a service that probes or takes new adapters, an adapter that holds each reply.

#include <optional>
#include <string>
#include <vector>

#include "ports/port_list.h"

// Who asks: the process's user and the groups its session has.
struct UserIdentity {
    unsigned uid = 0;
    std::vector<unsigned> groups;  // the primary group among them
    std::string name;
};

// The device node as the system shows it, and the group it belongs to.
struct NodeFacts {
    unsigned mode = 0;  // permission bits
    unsigned uid = 0;
    unsigned gid = 0;
    std::string groupName;             // "" when the group has no name
    std::vector<std::string> members;  // the group's listed members
};

struct AccessVerdict {
    bool mayOpen = false;
    std::string why;  // "crw-rw---- root:dialout, and this session is not in dialout"
    std::string fix;  // the command that fixes it; "" when nothing needs fixing
};

// Whether `user` may open a node for reading and writing, as the kernel's permission check
// decides it, and if not the command that gives the right.
AccessVerdict DecideAccess(const NodeFacts& node, const UserIdentity& user);

struct PortDiagnosis {
    bool examined = false;                // false where the platform tells none of this
    std::optional<AccessVerdict> access;  // nothing when the device node was not found
    std::vector<std::string> holders;     // "4242 (screen)": processes that have it open
    bool holdersComplete = true;          // false when some processes could not be looked into
    // Each: what is in the way, then its fix ("ModemManager ...: ...").
    std::vector<std::string> obstacles;
    std::optional<unsigned> latencyTimerMs;  // the adapter's, where its driver has one
    std::string latencyFix;                  // "" when the timer is already at its lowest
};

UserIdentity CurrentUser();

// `root` as for ListSerialPorts: "" is this machine, a test passes a copy of one (with proc/,
// etc/group and run/udev/data/ beside sys/ and dev/).
PortDiagnosis DiagnosePort(const SerialPortInfo& port, const UserIdentity& user,
                           const std::string& root = "");
