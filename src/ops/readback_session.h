// SPDX-License-Identifier: MIT
#pragma once
// What read, verify and set-address share: the outcome each reports, and the two ends of
// their sessions around the command of their own. Each wakes the target, identifies it,
// refuses a bootloader that does not offer what it needs before anything is asked of it, and
// starts the application again; every run ends in a box and leaves the port closed.

#include <cstdint>
#include <optional>

#include "link/bootloader_link.h"
#include "ops/link_session.h"
#include "ops/operation_session.h"
#include "ops/operation_ui.h"

// How each of these runs ended.
struct ReadbackOutcome : SessionOutcome {
    bool done = false;  // what the operation was for succeeded (the flash matched, for verify)
    bool interrupted = false;

    bool Ok() const { return done && jumpAcknowledged; }
};

// Up to the identify, as every operation begins; the identity once the bootloader answered.
// Otherwise the box said why, the target was asked to start its application again, and the
// port is closed.
std::optional<BootloaderIdentity> BeginReadback(OperationSession& session, OperationUi& ui,
                                                ReadbackOutcome& outcome);
// Starts the application again (no page was written, so our bootloader takes the 'J') and
// closes the port; an interruption or a jump that was not acknowledged says so.
void EndReadback(OperationSession& session, OperationUi& ui, ReadbackOutcome& outcome);

// Any other bootloader takes none of these commands: false after the box that refuses
// `command` before one goes out.
bool OfferedOrRefused(const BootloaderIdentity& identity, uint8_t capabilities, const char* what,
                      const char* command, const LinkInputs& inputs, OperationUi& ui);
// The fastest rate both sides take, up to `cap`; false after a box (the target started
// again when it can still be reached: not when `rate` is lost).
bool SwitchReadbackRate(const BootloaderIdentity& identity, uint32_t cap, OperationSession& session,
                        OperationUi& ui, FrameRate& rate);
