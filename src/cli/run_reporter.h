// SPDX-License-Identifier: MIT
#pragma once
// The one place a run's targets report to, from whichever thread runs them: it keeps each
// target's state and hands every event to the outputs under one lock, so no two lines ever
// mix and the outputs see the events in the order they happened.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/run_renderer.h"
#include "cli/run_state.h"
#include "link/bootloader_link.h"

class RunReporter {
public:
    RunReporter(const std::vector<Target>& targets,
                std::vector<std::unique_ptr<RunRenderer>> renderers);

    void Started(size_t target);
    // After a show point: the labels, and what the bootloader said of itself (none when it
    // has not answered).
    void Texts(size_t target, const std::string& deviceText, const std::string& versionText,
               const BootloaderIdentity* identity);
    // The page loop: the image shaped for the device, then after each page.
    void Progress(size_t target, const UploadProgress& progress);
    void Message(size_t target, const std::string& text, const std::string& caption,
                 MessageIcon icon);
    void Trace(size_t target, const std::string& line);
    // A box of the run itself, before any target has started (a file that cannot be sent).
    void RunMessage(const std::string& text, const std::string& caption, MessageIcon icon);
    // The run refused with a line of its own, before any target has started.
    void RunRefused(const std::string& text);
    // A warning or error box makes any outcome a failure: only a clean run counts as done.
    // The outcome as it stands then.
    TargetOutcome Finished(size_t target, TargetOutcome outcome);
    // `why` is "" after --fail-fast or Ctrl-C; otherwise the result line says it.
    void NotStarted(size_t target, const std::string& why);
    // After every target has ended, or once the run was refused: a result for each target
    // that never ran (failed, with the run's problem), the summary, and the exit code (0 only
    // when every target ended Ok and every output was written, 130 after Ctrl-C, 1
    // otherwise).
    int Summary();

    double SecondsSinceStart() const;

private:
    template <typename Event>
    void Emit(Event event);

    std::mutex m_mutex;
    std::vector<TargetState> m_states;
    std::string m_runProblem;  // the first line of the run's own first refusal
    std::vector<std::unique_ptr<RunRenderer>> m_renderers;
    RunClock::time_point m_start;
};
