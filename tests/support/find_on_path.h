// SPDX-License-Identifier: MIT
#pragma once
// Finds a reference tool the way a shell would, for the tests and benchmarks that compare
// against one.

#include <string>

// The first folder of PATH that holds `program`, joined to it; empty when none does.
std::string FindOnPath(const std::string& program);
