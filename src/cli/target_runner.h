// SPDX-License-Identifier: MIT
#pragma once
// Runs an operation on every target of a run: one thread a port, so that different ports work
// side by side, and the addresses of one port one after another, since they share its line.

#include <functional>
#include <vector>

#include "cli/run_reporter.h"
#include "cli/target_list.h"

// `run` does the operation on targets[i] and says how it ended; it is called on the port's
// thread. With `failFast` no target starts after one has ended other than Ok; after Ctrl-C
// none starts either; and once a target may still be awake in its bootloader, no further
// target of its line starts, since that one would take their frames. Returns once every
// target has ended or been left out.
void RunTargets(const std::vector<Target>& targets, bool failFast, RunReporter& reporter,
                const std::function<TargetEnd(size_t)>& run);

// Why a target was left out after `awake` ended on the same line without starting its
// application: "not started: @3 may still be in its bootloader on this line".
std::string AwakeOnTheLineText(const Target& awake);
