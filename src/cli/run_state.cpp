// SPDX-License-Identifier: MIT
#include "cli/run_state.h"

#include <cstdio>

const char* OutcomeName(TargetOutcome outcome) {
    switch (outcome) {
        case TargetOutcome::Ok:
            return "ok";
        case TargetOutcome::Uncertain:
            return "uncertain";
        case TargetOutcome::Failed:
            return "failed";
        case TargetOutcome::Interrupted:
            return "interrupted";
        case TargetOutcome::NotStarted:
            break;
    }
    return "not started";
}

std::string TransferLine(const TargetState& state) {
    const UploadProgress& progress = state.progress;
    if (!state.pagesGoingOut || progress.bytesSent == 0) {
        return "";
    }
    const double rate =
        state.seconds > 0 ? static_cast<double>(progress.bytesSent) / state.seconds : 0;
    char text[128];
    if (progress.bytesSent >= progress.imageLength) {
        std::snprintf(text, sizeof text, "%llu bytes in %.1f s (%.0f B/s)",
                      static_cast<unsigned long long>(progress.bytesSent), state.seconds, rate);
    } else {
        std::snprintf(text, sizeof text, "%llu of %llu bytes in %.1f s (%.0f B/s)",
                      static_cast<unsigned long long>(progress.bytesSent),
                      static_cast<unsigned long long>(progress.imageLength), state.seconds, rate);
    }
    return text;
}
