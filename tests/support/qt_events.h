// SPDX-License-Identifier: MIT
#pragma once
// Letting the Qt event loop run from inside a test, with a bound on every wait.

#include <functional>

constexpr int kQtWaitLimitMs = 3000;

// Dispatches events until `done` holds or the limit passes; true when it holds.
bool WaitUntil(const std::function<bool()>& done, int limitMs = kQtWaitLimitMs);
// Dispatches events for this long.
void DispatchEventsFor(int milliseconds);
