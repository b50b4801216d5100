// SPDX-License-Identifier: MIT
#pragma once
// What a run knows about each of its targets, as the outputs show it.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/target_list.h"
#include "ops/firmware_upload.h"

enum class TargetOutcome {
    Ok,           // done, and certainly so
    Uncertain,    // every page acknowledged, some only after a repeat request
    Failed,       // a box said what failed
    Interrupted,  // stopped by Ctrl-C between two exchanges
    NotStarted,   // --fail-fast or Ctrl-C came first, or a target on its line may be awake
};

// How a target's operation ended, as the runner needs it.
struct TargetEnd {
    TargetOutcome outcome = TargetOutcome::Failed;
    // Woken but no 'J' acknowledged: it may still be in its bootloader, taking whatever goes
    // out on its line for itself.
    bool mayStillBeAwake = false;
};

// "ok", "uncertain", "failed", "interrupted", "not started".
const char* OutcomeName(TargetOutcome outcome);

enum class TargetPhase { Waiting, Running, Done };

using RunClock = std::chrono::steady_clock;

struct TargetState {
    Target target;
    std::string label;
    TargetPhase phase = TargetPhase::Waiting;
    // The link's texts, as the dialog's labels would show them.
    std::string deviceText;
    std::string versionText;
    // Set once the bootloader has answered the identify frame.
    bool identified = false;
    uint8_t deviceCode = 0;
    std::string device;   // "mega8", "unknown (0x7F)"
    std::string version;  // "1.02"
    unsigned pageSize = 0;
    uint32_t flashSize = 0;  // 0 for a device outside the table
    // The page loop, once it has begun.
    bool pagesGoingOut = false;
    UploadProgress progress;
    std::string percentText;
    TargetOutcome outcome = TargetOutcome::NotStarted;
    std::string problem;  // the first line of the first warning or error box, or why it
                          // was not started
    std::string closing;  // the information box that ended it ("File upload OK!")
    RunClock::time_point started;
    double seconds = 0;
};

// "16384 bytes in 18.9 s (868 B/s)", or "8192 of 16384 bytes in ..." when the pages stopped
// short; "" when no page went out.
std::string TransferLine(const TargetState& state);
