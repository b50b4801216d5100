// SPDX-License-Identifier: MIT
#include "support/ser2net_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/find_on_path.h"

namespace {

constexpr int kStartLimitMs = 5000;
constexpr auto kStopLimit = std::chrono::seconds(5);

// /proc/net/tcp and tcp6: "sl local_address rem_address st ...", the port in hex after the
// colon, state 0A for LISTEN.
bool ListedAsListening(const char* table, uint16_t port) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local.ends_with(wanted) && state == "0A") {
            return true;
        }
    }
    return false;
}

}  // namespace

int ListenOnLoopback(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

uint16_t FreeLoopbackPort() {
    uint16_t port = 0;
    const int fd = ListenOnLoopback(&port);
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

bool WaitUntilListening(uint16_t port, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!ListedAsListening("/proc/net/tcp", port) &&
           !ListedAsListening("/proc/net/tcp6", port)) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string Ser2netServer::Program() {
    return FindOnPath("ser2net");
}

Ser2netServer::Ser2netServer(const std::vector<Ser2netLine>& lines) : m_lines(lines) {
    std::string config = "%YAML 1.1\n---\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        m_ports.push_back(FreeLoopbackPort());
        config += "connection: &line" + std::to_string(i) + "\n  accepter: " +
                  (lines[i].rfc2217 ? "telnet(rfc2217),tcp" : "tcp") + "," + lines[i].host + "," +
                  std::to_string(m_ports.back()) + "\n  connector: serialdev," + lines[i].device +
                  ",9600n81,local\n  options:\n    kickolduser: false\n";
    }
    const std::string path = m_dir.Write("ser2net.yaml", config);
    // -n: in the foreground, as our child; -u: no UUCP lock files outside the test's folder.
    const std::string program = Program();
    if (program.empty() || SpawnProcess({program, "-n", "-u", "-c", path}, m_dir.Path("log"),
                                        m_dir.Path("log"), &m_pid) != 0) {
        m_pid = -1;
        return;
    }
    m_ready = true;
    for (const uint16_t port : m_ports) {
        m_ready = m_ready && WaitUntilListening(port, kStartLimitMs);
    }
}

Ser2netServer::~Ser2netServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        if (!WaitForExit(m_pid, kStopLimit)) {
            kill(m_pid, SIGKILL);
            WaitForExit(m_pid, kStopLimit);
        }
    }
}

std::string Ser2netServer::Name(size_t line) const {
    const std::string& host = m_lines.at(line).host;
    return std::string(m_lines.at(line).rfc2217 ? "rfc2217" : "tcp") + "://" +
           (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" +
           std::to_string(Port(line));
}

void Ser2netServer::Kill() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        WaitForExit(m_pid, kStopLimit);
        m_pid = -1;
    }
}

std::string Ser2netServer::Log() const {
    return ReadText(m_dir.Path("log"));
}
