// SPDX-License-Identifier: MIT
#include <algorithm>

#include "ports/port_diagnosis.h"

namespace {

constexpr unsigned kRead = 4;
constexpr unsigned kWrite = 2;
constexpr unsigned kReadWrite = kRead | kWrite;
constexpr unsigned kOwnerShift = 6;
constexpr unsigned kGroupShift = 3;

// "rw-rw----", as ls shows the bits.
std::string ModeText(unsigned mode) {
    std::string text;
    for (const unsigned shift : {kOwnerShift, kGroupShift, 0u}) {
        const unsigned bits = mode >> shift;
        text += (bits & kRead) != 0 ? 'r' : '-';
        text += (bits & kWrite) != 0 ? 'w' : '-';
        text += (bits & 1) != 0 ? 'x' : '-';
    }
    return text;
}

bool Allows(unsigned mode, unsigned shift) {
    return (mode >> shift & kReadWrite) == kReadWrite;
}

}  // namespace

// The kernel looks at one class of bits only: the owner's for the owner, else the group's for
// a member of the group, else the others'.
AccessVerdict DecideAccess(const NodeFacts& node, const UserIdentity& user) {
    const std::string group = node.groupName.empty() ? std::to_string(node.gid) : node.groupName;
    const std::string bits = ModeText(node.mode) + ", group " + group;
    const bool inGroup =
        std::find(user.groups.begin(), user.groups.end(), node.gid) != user.groups.end();
    if (user.uid == 0) {
        return {true, bits + ": root may open it", ""};
    }
    if (user.uid == node.uid) {
        return {Allows(node.mode, kOwnerShift), bits + ": this user owns it", ""};
    }
    if (inGroup) {
        return Allows(node.mode, kGroupShift)
                   ? AccessVerdict{true, bits + ": this session is in " + group, ""}
                   : AccessVerdict{false, bits + ": the group may not read and write it",
                                   "a udev rule must give the group read and write access"};
    }
    if (Allows(node.mode, 0)) {
        return {true, bits + ": everyone may open it", ""};
    }
    if (!Allows(node.mode, kGroupShift) || node.groupName.empty()) {
        return {false, bits + ": only its owner may open it",
                "a udev rule must give it a group with read and write access"};
    }
    const bool listed =
        std::find(node.members.begin(), node.members.end(), user.name) != node.members.end();
    if (listed) {
        return {false,
                bits + ": " + user.name + " was added to " + group + " after this session began",
                "log out and in again (or run: newgrp " + group + ")"};
    }
    return {false, bits + ": this session is not in " + group,
            "sudo usermod -aG " + group + " $USER, then log out and in again"};
}
