// SPDX-License-Identifier: MIT
#include "ops/reset_entry.h"

#include <chrono>
#include <string>

#include "link/frame.h"
#include "ops/operation_ui.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::duration WaitOf(const ResetEntry& entry) {
    if (entry.waitSeconds > 0) {
        return std::chrono::seconds(entry.waitSeconds);
    }
    return std::chrono::milliseconds(kResetAnswerWindowMs);
}

bool Pulse(const ResetEntry& entry, CSerialPort& port) {
    if (entry.line == ResetLine::None) {
        return true;
    }
    return static_cast<bool>(port.PulseModemLine(
        entry.line == ResetLine::Dtr ? ModemLine::Dtr : ModemLine::Rts, kResetPulseMs));
}

// A short wait for the answer to an 'I'; the usual reply time-out is back afterwards.
bool AnswerCame(CSerialPort& port, CBootloaderLink& link) {
    port.SetReadWait(ReadWait{kResetPollReplyMs});
    const bool answered = link.ReceiveReply().code == REPLY_INFO;
    port.SetReadWait(ReadWait{kReplyTimeoutMs});
    return answered;
}

}  // namespace

LinkResult EnterBootloaderByReset(CSerialPort& port, CBootloaderLink& link, OperationUi& ui,
                                  bool encrypted) {
    LinkResult result;
    const ResetEntry entry = ui.ResetEntryAsked();
    if (!entry.Requested()) {
        result.ok = true;
        return result;
    }
    const Clock::time_point end = Clock::now() + WaitOf(entry);
    if (!Pulse(entry, port)) {
        return result;
    }
    // A line that takes no frame now takes none later: trying on would only wait.
    const auto ask = [&] {
        result.unsent = !link.SendFrame(frame::kIdentify, encrypted);
        result.ok = !result.unsent && AnswerCame(port, link);
        return result.ok || result.unsent;
    };
    // The wake-up (or the pulse) may have done it already: then there is nothing to press.
    if (ask()) {
        return result;
    }
    if (entry.waitSeconds > 0) {
        ui.ShowNotice("press reset now: waiting " + std::to_string(entry.waitSeconds) +
                      " s for the bootloader");
    }
    while (Clock::now() < end && !ui.StopRequested() && !ask()) {
    }
    return result;
}
