// SPDX-License-Identifier: MIT
#include "cli/target_runner.h"

#include <atomic>
#include <map>
#include <thread>

#include "cli/interrupt.h"

// Runs the targets of each port in order, with the ports side by side, and leaves out those that
// may no longer start. Target indexes are grouped by port, and each group passes through the same
// loop. All lines share the reporter, the run callback and the failure flag, so the reporter and
// the callback must bear calls from several threads.
std::string AwakeOnTheLineText(const Target& awake) {
    return "not started: @" + std::to_string(awake.address) +
           " may still be in its bootloader on this line";
}

void RunTargets(const std::vector<Target>& targets, bool failFast, RunReporter& reporter,
                const std::function<TargetEnd(size_t)>& run) {
    std::map<std::string, std::vector<size_t>> byPort;
    for (size_t i = 0; i < targets.size(); ++i) {
        byPort[targets[i].port].push_back(i);
    }
    std::atomic<bool> anyFailed{false};
    const auto runLine = [&](const std::vector<size_t>& line) {
        std::string awakeOnTheLine;
        for (const size_t target : line) {
            // Checked only between targets: a failure on another line does not cut short an
            // operation that is already running.
            if ((failFast && anyFailed.load()) || InterruptRequested() || !awakeOnTheLine.empty()) {
                reporter.NotStarted(target, awakeOnTheLine);
                continue;
            }
            reporter.Started(target);
            const TargetEnd end = run(target);
            // The outcome the reporter returns decides, not the one passed in.
            if (reporter.Finished(target, end.outcome) != TargetOutcome::Ok) {
                anyFailed = true;
            }
            if (end.mayStillBeAwake && line.size() > 1) {
                awakeOnTheLine = AwakeOnTheLineText(targets[target]);
            }
        }
    };
    // One line needs no thread of its own.
    if (byPort.size() == 1) {
        runLine(byPort.begin()->second);
        return;
    }
    std::vector<std::thread> threads;
    for (const auto& [port, line] : byPort) {
        // std::cref avoids copying the index list; byPort outlives the threads because they are
        // joined below.
        threads.emplace_back(runLine, std::cref(line));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}
