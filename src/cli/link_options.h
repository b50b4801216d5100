// SPDX-License-Identifier: MIT
#pragma once
// The options every talking command shares: -P PORT, -b WAKE_BAUD, -a ADDRESS.

#include <CLI/CLI.hpp>

#include "ops/link_session.h"

void AddLinkOptions(CLI::App& command, LinkInputs& inputs);
