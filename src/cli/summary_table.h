// SPDX-License-Identifier: MIT
#pragma once
// The table that closes a run of several targets: one row a target (target, device, result,
// pages, time, and what went wrong), then a line that counts them.

#include <string>
#include <vector>

#include "cli/run_state.h"

std::string SummaryTable(const std::vector<TargetState>& states);
