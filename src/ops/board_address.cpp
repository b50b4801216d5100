// SPDX-License-Identifier: MIT
#include "ops/board_address.h"

#include <string>

#include "ops/messages.h"

SetAddressOutcome SetBoardAddress(const LinkInputs& inputs, uint8_t address, CSerialPort& port,
                                  CBootloaderLink& link, OperationUi& ui) {
    SetAddressOutcome outcome;
    OperationSession session(inputs, port, link, ui, outcome);
    const std::optional<BootloaderIdentity> identity = BeginReadback(session, ui, outcome);
    if (!identity) {
        return outcome;
    }
    bool stored = false;
    if (OfferedOrRefused(*identity, tag::kCanSetAddress, "the board address", "set-address", inputs,
                         ui)) {
        const LinkResult result = link.SetBoardAddress(address);
        session.Sent(result);
        stored = result.ok;
        if (!stored && !ui.StopRequested()) {
            ShowBox(ui, messages::kAddressError,
                    "the bootloader did not confirm address " + std::to_string(address) +
                        " read back from its EEPROM after " + std::to_string(kAddressTries) +
                        " tries" + LastCause(port));
        }
    }
    EndReadback(session, ui, outcome);
    if (!stored) {
        return outcome;
    }
    outcome.done = true;
    const std::string answers = address == 0 ? "the plain wake-up (address 0)"
                                             : "address " + std::to_string(address) + " (-a " +
                                                   std::to_string(address) + ")";
    ShowBox(ui, messages::kAddressSet,
            outcome.jumpAcknowledged
                ? "the application started again and answers " + answers + " from now on"
                : "the application answers " + answers + " once it starts again");
    return outcome;
}
