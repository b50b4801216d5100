// SPDX-License-Identifier: MIT
#pragma once
// Runs zentrik-target (or another program that plays the target the same way, such as the
// simulated chip) on its own pseudo-terminal for one test.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The debug block zentrik-target sends unless given a --debug-file: byte i is i * 7 + 3.
std::vector<uint8_t> TargetDebugBlock(size_t size = 4352);

class VirtualTarget {
public:
    // Starts zentrik-target with `args` (its own options, see `zentrik-target --help`) plus a
    // log and a flash file in a fresh temporary folder; returns once the pty is ready.
    explicit VirtualTarget(std::vector<std::string> args = {});
    // The same with another program that takes --log and --flash-out and prints its pty.
    VirtualTarget(const std::string& program, std::vector<std::string> args);
    ~VirtualTarget();  // stops it if still running, removes the temporary folder
    VirtualTarget(const VirtualTarget&) = delete;
    VirtualTarget& operator=(const VirtualTarget&) = delete;

    // The pseudo-terminal's device path, to pass as a port name or as ZENTRIK_COMn.
    const std::string& Device() const { return m_device; }
    int Pid() const { return m_pid; }

    // Stops the target (SIGTERM) and returns its exit code: 0 clean, 3 protocol violations.
    int Stop();
    // After Stop: what it wrote to stderr, its event log (one event a line) and its flash.
    const std::string& Stderr() const { return m_stderr; }
    std::vector<std::string> LogLines() const;
    std::vector<uint8_t> Flash() const;
    // Its stdout so far: the pty path, and after Stop the summary line.
    std::string Stdout() const;
    // False once it has ended by itself (as after --hangup-after); Stop still gives the code.
    bool Running();

private:
    std::string m_name;  // the program's, for messages
    std::string m_dir;
    std::string m_device;
    std::string m_stderr;
    int m_pid = -1;
    int m_exitCode = -1;
};
