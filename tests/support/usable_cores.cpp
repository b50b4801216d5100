// SPDX-License-Identifier: MIT
#include "support/usable_cores.h"

#include <sched.h>

#include <thread>

size_t UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<size_t>(CPU_COUNT(&cores));
    }
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1;
}
