// SPDX-License-Identifier: MIT
#include "cli/console.h"

#include <atomic>
#include <cstdlib>

#include "cli/run.h"
#include "platform/output_file.h"

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

void OnInterrupt() {
    if (g_interrupted.exchange(true)) {
        RemoveUnfinishedOutputFiles();
        std::_Exit(kExitInterrupted);
    }
}

bool InterruptRequested() {
    return g_interrupted.load();
}
