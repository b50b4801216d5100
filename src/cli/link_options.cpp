// SPDX-License-Identifier: MIT
#include "cli/link_options.h"

#include "cli/decimal_option.h"

void AddLinkOptions(CLI::App& command, LinkInputs& inputs) {
    command
        .add_option("-P,--port", inputs.portName,
                    "com1..com4, a device path, or usb:SERIAL (see ports)")
        ->capture_default_str();
    command.add_option("-b,--baud", inputs.wakeBaudText, "baud rate of the target's application")
        ->check(CLI::IsMember(
            std::vector<std::string>(std::begin(kWakeBaudTexts), std::end(kWakeBaudTexts))))
        ->capture_default_str();
    AddDecimalOption(command, "-a,--address", "target address, 0 for the plain wake-up", 0, 255,
                     [&inputs](unsigned value) { inputs.address = static_cast<uint8_t>(value); })
        ->default_str(std::to_string(inputs.address));
}
