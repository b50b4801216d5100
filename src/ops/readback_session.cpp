// SPDX-License-Identifier: MIT
#include "ops/readback_session.h"

#include "ops/messages.h"
#include "ops/offered_commands.h"

namespace {

constexpr char kInterruptedInBootloader[] =
    "interrupted: the target stays in its bootloader; check it again or reset it";

}  // namespace

void EndReadback(OperationSession& session, OperationUi& ui, ReadbackOutcome& outcome) {
    if (ui.StopRequested()) {
        outcome.interrupted = true;
        ShowBox(ui, messages::kInterrupted, kInterruptedInBootloader);
    } else if (outcome.woken && !outcome.frameUnsent) {
        session.StartApplication();
    }
    session.Close();
}

std::optional<BootloaderIdentity> BeginReadback(OperationSession& session, OperationUi& ui,
                                                ReadbackOutcome& outcome) {
    ui.ClearIdentity();
    if (!session.Open()) {
        return std::nullopt;
    }
    const std::optional<BootloaderIdentity> identity = session.Identify();
    if (!identity) {
        if (!ui.StopRequested()) {
            ShowBox(ui, messages::kNoBootloader, session.NoAnswerDetail());
        }
        EndReadback(session, ui, outcome);
    } else if (const std::string mismatch = TagMismatchText(*identity); !mismatch.empty()) {
        ShowBox(ui, messages::kTagInconsistent, mismatch);
        EndReadback(session, ui, outcome);
        return std::nullopt;
    }
    return identity;
}

bool OfferedOrRefused(const BootloaderIdentity& identity, uint8_t capabilities, const char* what,
                      const char* command, const LinkInputs& inputs, OperationUi& ui) {
    if (Offers(identity, capabilities)) {
        return true;
    }
    ShowBox(ui, messages::kNotOffered, NotOfferedText(identity, inputs.portName, what, command));
    return false;
}

bool SwitchReadbackRate(const BootloaderIdentity& identity, uint32_t cap, OperationSession& session,
                        OperationUi& ui, FrameRate& rate) {
    if (const std::string unreachable = UnreachableRateText(identity, cap); !unreachable.empty()) {
        ShowBox(ui, messages::kFrameRateUnreachable, unreachable);
        return false;
    }
    return session.SwitchFrameRate(identity, cap, rate, "");
}
