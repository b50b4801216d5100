// SPDX-License-Identifier: MIT
#include "support/virtual_target.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the target may take to print its pty, and to end after SIGTERM before SIGKILL.
constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kPollInterval = std::chrono::milliseconds(2);

}  // namespace

std::vector<uint8_t> TargetDebugBlock(size_t size) {
    std::vector<uint8_t> block(size);
    for (size_t i = 0; i < size; ++i) {
        block[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return block;
}

VirtualTarget::VirtualTarget(std::vector<std::string> args)
    : VirtualTarget(test_paths::TargetExe(), std::move(args)) {}

VirtualTarget::VirtualTarget(const std::string& program, std::vector<std::string> args) {
    m_name = std::filesystem::path(program).filename();
    char dirTemplate[] = "/tmp/zentrik-target-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder for " << m_name;
        return;
    }
    m_dir = dirTemplate;
    const std::string outPath = m_dir + "/stdout";
    const std::string errPath = m_dir + "/stderr";
    args.insert(args.begin(), program);
    for (const std::string& extra :
         {std::string("--log"), m_dir + "/log", std::string("--flash-out"), m_dir + "/flash.bin"}) {
        args.push_back(extra);
    }

    // Its stdout goes to a file: nothing it prints can ever block it.
    pid_t pid = -1;
    const int spawned = SpawnProcess(args, outPath, errPath, &pid);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(spawned);
        return;
    }
    m_pid = pid;

    const Clock::time_point end = Clock::now() + kStartTimeout;
    while (Clock::now() < end) {
        const std::string out = ReadText(outPath);
        const size_t newline = out.find('\n');
        if (newline != std::string::npos) {
            m_device = out.substr(0, newline);
            return;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_exitCode = ExitCodeOf(status);
            m_stderr = ReadText(errPath);
            ADD_FAILURE() << m_name << " ended before printing its pty (exit code " << m_exitCode
                          << "): " << m_stderr;
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    ADD_FAILURE() << m_name << " printed no pty path within "
                  << std::chrono::duration_cast<std::chrono::seconds>(kStartTimeout).count()
                  << " s";
    Stop();
}

VirtualTarget::~VirtualTarget() {
    Stop();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

int VirtualTarget::Stop() {
    if (m_pid <= 0) {
        return m_exitCode;
    }
    kill(m_pid, SIGTERM);
    std::optional<int> status = WaitForExit(m_pid, kStopTimeout);
    if (!status) {
        ADD_FAILURE() << m_name << " did not end within 5 s of SIGTERM; killed";
        kill(m_pid, SIGKILL);
        status = WaitForExit(m_pid, kStopTimeout);
    }
    m_pid = -1;
    m_exitCode = status ? ExitCodeOf(*status) : -1;
    m_stderr = ReadText(m_dir + "/stderr");
    return m_exitCode;
}

std::vector<std::string> VirtualTarget::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream text(ReadText(m_dir + "/log"));
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<uint8_t> VirtualTarget::Flash() const {
    const std::string bytes = ReadText(m_dir + "/flash.bin");
    return {bytes.begin(), bytes.end()};
}

std::string VirtualTarget::Stdout() const {
    return ReadText(m_dir + "/stdout");
}

bool VirtualTarget::Running() {
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) {
        return true;
    }
    m_pid = -1;
    m_exitCode = ExitCodeOf(status);
    m_stderr = ReadText(m_dir + "/stderr");
    return false;
}
