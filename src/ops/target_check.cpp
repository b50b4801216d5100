#include "ops/target_check.h"

#include "ops/messages.h"

namespace {

void Show(OperationUi& ui, const MessageText& message) {
    ui.ShowMessage(message.text, message.caption, message.icon);
}

}  // namespace

void CheckTarget(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                 std::string& deviceText, std::string& versionText, OperationUi& ui) {
    deviceText.clear();
    versionText.clear();
    ui.ShowTexts();

    if (!port.Open(inputs.portName)) {
        Show(ui, messages::kPortError);
        port.Close();
        return;
    }
    link.WakeTarget(WakeBaudFromText(inputs.wakeBaudText), inputs.address);
    SwitchToBootloaderRate(port);

    // The bootloader waits in its loop while the first box is up; the jump follows it.
    Show(ui, link.Identify() ? messages::kTargetOk : messages::kTargetCheckFailed);
    if (!link.JumpToApplication()) {
        Show(ui, messages::kJumpNotAcknowledged);
    }
    port.Close();
}
