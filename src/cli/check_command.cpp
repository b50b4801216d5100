#include <memory>

#include "cli/cli_ui.h"
#include "cli/commands.h"
#include "cli/link_options.h"
#include "ops/target_check.h"

Command AddCheckCommand(CLI::App& app) {
    auto inputs = std::make_shared<LinkInputs>();
    auto quiet = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand("check", "Wake the target, identify it, start it again");
    AddLinkOptions(*command, *inputs);
    command->add_flag("-q,--quiet", *quiet, "print errors only");

    return {command, [inputs, quiet] {
        std::string device;
        std::string version;
        CSerialPort port;
        CBootloaderLink link(port, device, version);
        CliUi ui(*quiet);
        ui.WatchTexts(&device, &version);
        ui.WatchPort(&port);
        port.SetMessageSink(ui.PortSink());
        link.OnTextsChanged = [&ui] { ui.ShowTexts(); };
        CheckTarget(*inputs, port, link, device, version, ui);
        return ui.Failed() ? 1 : 0;
    }};
}
