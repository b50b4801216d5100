// SPDX-License-Identifier: MIT
#include "ops/target_check.h"

#include "ops/messages.h"

namespace {

constexpr char kInterruptedInBootloader[] =
    "interrupted: the target stays in its bootloader; check it again or reset it";

}  // namespace

CheckOutcome CheckTarget(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                         OperationUi& ui) {
    ui.ClearIdentity();

    const LinkStart start = OpenAndWake(inputs, port, link, ui);
    CheckOutcome outcome;
    outcome.woken = start.woken;
    if (!start.open) {
        return outcome;
    }

    // The bootloader waits in its loop while the first box is up; the jump follows it.
    if (outcome.woken && EnterBootloaderByReset(port, link, ui)) {
        const std::optional<BootloaderIdentity> identity = link.Identify();
        ui.ShowIdentity(identity);
        outcome.identified = identity.has_value();
    }
    if (ui.StopRequested()) {
        ShowBox(ui, messages::kInterrupted, kInterruptedInBootloader);
        port.Close();
        return outcome;
    }
    if (outcome.identified) {
        ShowBox(ui, messages::kTargetOk);
    } else {
        ShowBox(ui, messages::kTargetCheckFailed,
                NoAnswerDetail(inputs, port, link, ui.ResetAdvice()));
    }
    // A line that took no wake-up or no frame takes no jump either: trying would only wait.
    if (outcome.woken && !link.LastFrameUnsent()) {
        outcome.jumpAcknowledged = link.JumpToApplication();
        if (!outcome.jumpAcknowledged) {
            ShowBox(ui,
                    ui.StopRequested() ? messages::kInterrupted : messages::kJumpNotAcknowledged,
                    ui.StopRequested() ? kInterruptedInBootloader : port.LastError());
        }
    }
    port.Close();
    return outcome;
}
