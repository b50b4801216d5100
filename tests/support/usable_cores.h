// SPDX-License-Identifier: MIT
#pragma once
// How many cores this process may run on, for tests that run work at once in real time.

#include <cstddef>

// The cores of the process's affinity mask, so that a run under taskset counts only those it
// was given; the machine's cores where the mask cannot be read; never 0.
size_t UsableCores();
