// SPDX-License-Identifier: MIT
#include "ops/link_session.h"

#include "ops/messages.h"
#include "ops/operation_ui.h"

void SwitchToBootloaderRate(CSerialPort& port) {
    ConfigureTargetLine(port, kBootloaderBaud);
    platform::Sleep(kSettlePauseMs);
}

LinkStart OpenAndWake(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                      OperationUi& ui, bool switchRate) {
    if (!port.Open(inputs.portName)) {
        ShowBox(ui, messages::kPortError, port.LastError());
        port.Close();
        return {};
    }
    LinkStart start;
    start.woken = link.WakeTarget(inputs.wakeBaud, inputs.address);
    if (switchRate && port.IsOpen()) {
        SwitchToBootloaderRate(port);
    }
    start.open = port.IsOpen();
    return start;
}

std::string NoAnswerDetail(const LinkInputs& inputs, const CSerialPort& port,
                           const CBootloaderLink& link, const std::string& resetAdvice) {
    if (const std::string cause = port.LastError(); !cause.empty()) {
        return cause;
    }
    if (link.IdentifyRefused()) {
        return "the bootloader answered but refused the identify frame (NAK)";
    }
    const std::string address =
        inputs.address == 0 ? "0, the plain wake-up" : std::to_string(inputs.address);
    return "nothing answered: check the wake-up rate (" + std::to_string(inputs.wakeBaud) +
           " baud), the address (" + address +
           "), the cable and the target's power\nthe application on the target must take the "
           "wake-up; otherwise " +
           resetAdvice;
}
