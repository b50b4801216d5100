// SPDX-License-Identifier: MIT
// zentrik-cli: the loader's operations for scripts, CI jobs and terminals.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/json_events.h"
#include "zentrik_version.h"

namespace {

constexpr int kUsageError = 2;

// A caller that asked for JSON reads stdout for the outcome, also of a command line that did
// not parse.
bool AskedForJson(int argc, char** argv) {
    return std::any_of(argv + 1, argv + argc,
                       [](const char* arg) { return std::string_view(arg) == "--json"; });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Zentrik firmware loader for ATmega8/16/32/8515/8535 serial bootloaders"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("zentrik-cli ") + kZentrikVersion);

    const std::vector<Command> commands = {
        AddCheckCommand(app),  AddDumpCommand(app),  AddConvertCommand(app),
        AddUploadCommand(app), AddPortsCommand(app),
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        if (code == 0) {
            return 0;
        }
        if (AskedForJson(argc, argv)) {
            WriteJsonUsageError(error.what());
        }
        return kUsageError;
    }
    InstallInterruptHandlers();
    for (const Command& command : commands) {
        if (command.subcommand->parsed()) {
            return command.run();
        }
    }
    return kUsageError;
}
