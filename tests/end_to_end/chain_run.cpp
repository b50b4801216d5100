// SPDX-License-Identifier: MIT
#include "chain_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "support/flash_compare.h"
#include "support/paths.h"
#include "support/virtual_target.h"

ProcessResult RunCli(std::vector<std::string> command, const std::string& device,
                     const std::string& dir, double timeoutSeconds) {
    command.insert(command.begin(), {"/usr/bin/env", "-C", dir, test_paths::CliExe()});
    command.insert(command.end(), {"-P", device});
    return RunProcess(command, timeoutSeconds);
}

ChainRun RunChain(const std::vector<std::string>& targetArgs, std::vector<std::string> command,
                  const std::string& dir, double timeoutSeconds) {
    ChainRun run;
    VirtualTarget target(targetArgs);
    run.cli = RunCli(std::move(command), target.Device(), dir, timeoutSeconds);
    run.portFree = PortIsFree(target.Device());
    run.targetExit = target.Stop();
    run.targetStderr = target.Stderr();
    run.log = target.LogLines();
    run.flash = target.Flash();
    return run;
}

bool PortIsFree(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int exclusive = 1;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0 && ioctl(fd, TIOCGEXCL, &exclusive) == 0 &&
                      exclusive == 0;
    close(fd);
    return free;
}

void RunConcurrently(size_t count, size_t workers, const std::function<void(size_t)>& job) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers && i < count; ++i) {
        threads.emplace_back([&] {
            for (size_t index = next++; index < count; index = next++) {
                job(index);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

Bytes SeededBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return bytes;
}

testing::AssertionResult FlashHolds(const Bytes& flash, const Bytes& image) {
    constexpr size_t kDefaultChipPageBytes = 64;
    return FlashStartsWith(flash, image, kDefaultChipPageBytes);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
