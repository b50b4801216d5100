// SPDX-License-Identifier: MIT
#pragma once
// The whole chain in one call: zentrik-cli against a fresh zentrik-target, and what both sides
// left behind. Many of these run at once: most of a run is waiting on a quiet line.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/process.h"

struct ChainRun {
    ProcessResult cli;
    // Checked the moment the command had ended: the pty could be taken as an exclusive host
    // takes it (flock and no exclusive mode left set).
    bool portFree = false;
    int targetExit = -1;
    std::string targetStderr;
    std::vector<std::string> log;
    Bytes flash;
};

// `command` is the CLI's arguments without the port: "-P DEVICE" is added; it runs in `dir`.
ChainRun RunChain(const std::vector<std::string>& targetArgs, std::vector<std::string> command,
                  const std::string& dir, double timeoutSeconds = 60);

// The CLI run in `dir` against `device`.
ProcessResult RunCli(std::vector<std::string> command, const std::string& device,
                     const std::string& dir, double timeoutSeconds = 60);

bool PortIsFree(const std::string& device);

// Calls job(0) .. job(count - 1), `workers` of them at a time, each on a thread of its own.
void RunConcurrently(size_t count, size_t workers, const std::function<void(size_t)>& job);

// Repeatable bytes of any value, 0x01 and 0xFF included.
Bytes SeededBytes(size_t count, uint32_t seed);

bool Contains(const std::string& text, const std::string& part);
// The flash begins with the image, byte for byte; where not, the failure says where they part,
// in the pages of the virtual target's default chip (the ATmega8's 64 bytes), which these use.
testing::AssertionResult FlashHolds(const Bytes& flash, const Bytes& image);
