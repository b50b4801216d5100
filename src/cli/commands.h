// SPDX-License-Identifier: MIT
#pragma once
// Each command registers itself on the application and runs when chosen; its result is the
// process's exit code (0 success, 1 the operation failed).

#include <CLI/CLI.hpp>
#include <functional>

struct Command {
    CLI::App* subcommand;
    std::function<int()> run;
};

Command AddCheckCommand(CLI::App& app);
Command AddDumpCommand(CLI::App& app);
Command AddConvertCommand(CLI::App& app);
Command AddUploadCommand(CLI::App& app);
Command AddPortsCommand(CLI::App& app);
