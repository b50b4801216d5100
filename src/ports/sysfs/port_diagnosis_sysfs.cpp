// SPDX-License-Identifier: MIT
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ports/port_diagnosis.h"

namespace fs = std::filesystem;

namespace {

// The lowest setting of an FTDI chip's latency timer: a reply leaves the adapter after 1 ms
// instead of the 16 ms it may wait by default.
constexpr unsigned kLowestLatencyMs = 1;
constexpr char kRulesFile[] = "60-zentrik-serial.rules";
// The udev property that tells ModemManager to leave a device alone.
constexpr char kModemManagerIgnore[] = "E:ID_MM_DEVICE_IGNORE=1";
// The adapter brltty is best known to take for a braille display.
constexpr char kCh340[] = "1a86:7523";

std::string FirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.pop_back();
    }
    return line;
}

bool IsNumber(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// "dialout:x:20:alice,bob" for this gid: its name and members.
void ReadGroup(const fs::path& groupFile, NodeFacts& node) {
    std::ifstream in(groupFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string password;
        std::string gid;
        std::string members;
        std::getline(fields, name, ':');
        std::getline(fields, password, ':');
        std::getline(fields, gid, ':');
        std::getline(fields, members);
        if (IsNumber(gid) && std::stoul(gid) == node.gid) {
            node.groupName = name;
            std::istringstream list(members);
            for (std::string member; std::getline(list, member, ',');) {
                node.members.push_back(member);
            }
            return;
        }
    }
}

std::optional<AccessVerdict> Access(const fs::path& root, const std::string& devicePath,
                                    const UserIdentity& user) {
    struct stat facts {};
    if (stat((root / devicePath.substr(1)).c_str(), &facts) != 0) {
        return std::nullopt;
    }
    NodeFacts node;
    node.mode = facts.st_mode & 0777u;
    node.uid = facts.st_uid;
    node.gid = facts.st_gid;
    ReadGroup(root / "etc/group", node);
    return DecideAccess(node, user);
}

struct Processes {
    std::vector<std::string> holders;
    bool complete = true;
    bool modemManager = false;
    bool brltty = false;
};

// Every process's open files, looked for the device; and whether the two services run.
Processes LookAtProcesses(const fs::path& root, const std::string& devicePath) {
    Processes found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (!IsNumber(pid)) {
            continue;
        }
        const std::string name = FirstLine(entry.path() / "comm");
        found.modemManager |= name == "ModemManager";
        found.brltty |= name == "brltty";
        std::error_code fdError;
        fs::directory_iterator fds(entry.path() / "fd", fdError);
        if (fdError) {
            // A process that ended meanwhile held nothing; one of another user's hides it.
            found.complete &= fdError != std::errc::permission_denied &&
                              fdError != std::errc::operation_not_permitted;
            continue;
        }
        for (const fs::directory_entry& fd : fds) {
            std::error_code linkError;
            if (fs::read_symlink(fd.path(), linkError) == devicePath) {
                found.holders.push_back(pid + " (" + name + ")");
                break;
            }
        }
    }
    return found;
}

// udev's record of the device, by its major and minor number, holds the properties its rules
// gave it.
bool KeptOffByUdev(const fs::path& root, const fs::path& classEntry) {
    std::ifstream record(root / "run/udev/data" / ("c" + FirstLine(classEntry / "dev")));
    std::string line;
    while (std::getline(record, line)) {
        if (line == kModemManagerIgnore) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Obstacles(const SerialPortInfo& port, const Processes& processes,
                                   bool keptOff) {
    std::vector<std::string> obstacles;
    if (!port.usb) {
        return obstacles;
    }
    if (processes.modemManager && !keptOff) {
        obstacles.push_back(
            std::string("ModemManager runs and may probe this adapter with modem commands when "
                        "it appears, garbling the line: install the udev rule ") +
            kRulesFile +
            " (zentrik-cli's package does) and plug the adapter in again, or: sudo "
            "systemctl stop ModemManager");
    }
    if (processes.brltty && port.vendorId + ":" + port.productId == kCh340) {
        obstacles.push_back(
            "brltty runs, and takes this CH340 adapter for a braille display when it is "
            "plugged in, so its port vanishes: sudo apt remove brltty (when no braille display "
            "is used)");
    }
    return obstacles;
}

}  // namespace

UserIdentity CurrentUser() {
    UserIdentity user;
    user.uid = geteuid();
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    if (count > 0 && getgroups(count, groups.data()) == count) {
        user.groups.assign(groups.begin(), groups.end());
    }
    user.groups.push_back(getegid());
    if (const passwd* entry = getpwuid(user.uid)) {
        user.name = entry->pw_name;
    }
    return user;
}

PortDiagnosis DiagnosePort(const SerialPortInfo& port, const UserIdentity& user,
                           const std::string& root) {
    const fs::path rootPath(root.empty() ? "/" : root);
    const fs::path classEntry = rootPath / "sys/class/tty" / fs::path(port.devicePath).filename();
    PortDiagnosis diagnosis;
    diagnosis.examined = true;
    diagnosis.access = Access(rootPath, port.devicePath, user);
    const Processes processes = LookAtProcesses(rootPath, port.devicePath);
    diagnosis.holders = processes.holders;
    diagnosis.holdersComplete = processes.complete;
    diagnosis.obstacles = Obstacles(port, processes, KeptOffByUdev(rootPath, classEntry));
    if (const std::string timer = FirstLine(classEntry / "device/latency_timer"); IsNumber(timer)) {
        diagnosis.latencyTimerMs = static_cast<unsigned>(std::stoul(timer));
        if (*diagnosis.latencyTimerMs > kLowestLatencyMs) {
            diagnosis.latencyFix =
                "echo 1 | sudo tee /sys/bus/usb-serial/devices/" + classEntry.filename().string() +
                "/latency_timer (the udev rule " + kRulesFile + " sets it at each plug-in)";
        }
    }
    return diagnosis;
}
