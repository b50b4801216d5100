// SPDX-License-Identifier: MIT
#include "ops/target_check.h"

#include "ops/messages.h"

namespace {

constexpr char kInterruptedInBootloader[] =
    "interrupted: the target stays in its bootloader; check it again or reset it";
// After a bootloader that identified itself: what is true of a jump it did not take.
constexpr char kJumpRefusedAfterIdentify[] =
    "the bootloader answers, but it did not start the application: there is none, or an "
    "upload did not finish (the board then stays in its bootloader); upload the image again";
constexpr char kJumpUnansweredAfterIdentify[] =
    "the bootloader answered its identify but not the jump: the target may still be in its "
    "bootloader; check it again, or upload the image again";

std::string JumpFailureDetail(const CSerialPort& port, const LinkResult& jump, bool identified) {
    if (!port.LastError().empty() || !identified) {
        return port.LastError();
    }
    return jump.heard ? kJumpRefusedAfterIdentify : kJumpUnansweredAfterIdentify;
}

}  // namespace

CheckOutcome CheckTarget(const LinkInputs& inputs, CSerialPort& port, CBootloaderLink& link,
                         OperationUi& ui) {
    ui.ClearIdentity();
    CheckOutcome outcome;
    OperationSession session(inputs, port, link, ui, outcome);
    if (!session.Open()) {
        return outcome;
    }

    // The bootloader waits in its loop while the first box is up; the jump follows it.
    const std::optional<BootloaderIdentity> identity = session.Identify();
    outcome.identified = identity.has_value();
    const std::string mismatch = identity ? TagMismatchText(*identity) : "";
    outcome.tagFits = mismatch.empty();
    if (ui.StopRequested()) {
        ShowBox(ui, messages::kInterrupted, kInterruptedInBootloader);
        return outcome;
    }
    // Said once, the result waits for the jump; a target that did not answer has its cause
    // told, and the jump that follows it on the line adds nothing to that.
    const bool once = ui.SaysTheResultOnce();
    if (!mismatch.empty()) {
        ShowBox(ui, messages::kTagInconsistent, mismatch);
    } else if (!outcome.identified) {
        ShowBox(ui, messages::kTargetCheckFailed, session.NoAnswerDetail());
    } else if (!once) {
        ShowBox(ui, messages::kTargetOk);
    }
    // A line that took no wake-up or no frame takes no jump either: trying would only wait.
    if (outcome.woken && !outcome.frameUnsent) {
        const LinkResult jump = session.Jump();
        if (!outcome.jumpAcknowledged && ui.StopRequested()) {
            ShowBox(ui, messages::kInterrupted, kInterruptedInBootloader);
        } else if (!outcome.jumpAcknowledged && (outcome.identified || !once)) {
            ShowBox(ui, messages::kJumpNotAcknowledged,
                    JumpFailureDetail(port, jump, outcome.identified));
        }
    }
    if (once && outcome.Ok()) {
        ShowBox(ui, messages::kTargetOk);
    }
    return outcome;
}
