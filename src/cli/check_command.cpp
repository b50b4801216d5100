#include <memory>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/link_options.h"
#include "cli/port_argument.h"
#include "ops/target_check.h"

namespace {

struct CheckOptions {
    LinkInputs link;
    bool quiet = false;
};

int RunCheck(const CheckOptions& options) {
    std::string device;
    std::string version;
    CSerialPort port;
    CBootloaderLink link(port, device, version);
    CliUi ui(options.quiet);
    ui.WatchTexts(&device, &version);
    ui.Bind(port, link);
    LinkInputs inputs = options.link;
    if (!ResolvePortArgument(&inputs, ui)) {
        return 1;
    }
    CheckTarget(inputs, port, link, device, version, ui);
    return ui.ExitCode();
}

}  // namespace

Command AddCheckCommand(CLI::App& app) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand("check", "Wake the target, identify it, start it again");
    AddLinkOptions(*command, options->link);
    command->add_flag("-q,--quiet", options->quiet, "print errors only");
    return {command, [options] { return RunCheck(*options); }};
}
