// zentrik-cli: the loader's operations for scripts, CI jobs and terminals.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "zentrik_version.h"

namespace {

constexpr int kUsageError = 2;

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
        return code == 0 ? 0 : kUsageError;
    }
    InstallInterruptHandlers();
    for (const Command& command : commands) {
        if (command.subcommand->parsed()) {
            return command.run();
        }
    }
    return kUsageError;
}
