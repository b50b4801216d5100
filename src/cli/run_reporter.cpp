// SPDX-License-Identifier: MIT
#include "cli/run_reporter.h"

#include <cstdio>

#include "cli/interrupt.h"
#include "ops/labels.h"

namespace {

std::string DeviceName(const BootloaderIdentity& identity) {
    if (identity.device != nullptr) {
        return identity.device->name;
    }
    char text[32];
    std::snprintf(text, sizeof text, "unknown (0x%02X)", identity.deviceCode);
    return text;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

RunReporter::RunReporter(const std::vector<Target>& targets,
                         std::vector<std::unique_ptr<RunRenderer>> renderers)
    : m_renderers(std::move(renderers)), m_start(RunClock::now()) {
    for (const Target& target : targets) {
        TargetState state;
        state.target = target;
        state.label = target.Label();
        m_states.push_back(state);
    }
}

template <typename Event>
void RunReporter::Emit(Event event) {
    for (const auto& renderer : m_renderers) {
        event(*renderer);
    }
}

void RunReporter::Started(size_t target) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    state.phase = TargetPhase::Running;
    state.started = RunClock::now();
    Emit([&](RunRenderer& r) { r.Started(state); });
}

void RunReporter::Texts(size_t target, const std::string& deviceText,
                        const std::string& versionText, const BootloaderIdentity* identity) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    if (deviceText != state.deviceText || versionText != state.versionText) {
        state.deviceText = deviceText;
        state.versionText = versionText;
        Emit([&](RunRenderer& r) { r.TextsChanged(state); });
    }
    if (identity != nullptr && !state.identified) {
        state.identified = true;
        state.deviceCode = identity->deviceCode;
        state.device = DeviceName(*identity);
        state.version = VersionNumberText(identity->version);
        state.pageSize = identity->pageSize;
        state.flashSize = identity->device != nullptr ? identity->device->flashSize : 0;
        Emit([&](RunRenderer& r) { r.Identified(state); });
    }
}

void RunReporter::Progress(size_t target, const UploadProgress& progress) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    const bool first = !state.pagesGoingOut;
    state.pagesGoingOut = true;
    state.progress = progress;
    state.percentText = progress.stage == UploadStage::Sending ? PercentText(progress.percent) : "";
    Emit([&](RunRenderer& r) { r.Progress(state, first); });
}

void RunReporter::Message(size_t target, const std::string& text, const std::string& caption,
                          MessageIcon icon) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    if (icon == MessageIcon::Information) {
        state.closing = FirstLine(text);
    } else if (state.problem.empty()) {
        state.problem = FirstLine(text);
    }
    Emit([&](RunRenderer& r) { r.Message(state, text, caption, icon); });
}

void RunReporter::Trace(size_t target, const std::string& line) {
    std::lock_guard lock(m_mutex);
    const TargetState& state = m_states[target];
    Emit([&](RunRenderer& r) { r.Trace(state, line); });
}

void RunReporter::RunMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
    std::lock_guard lock(m_mutex);
    if (icon != MessageIcon::Information && m_runProblem.empty()) {
        m_runProblem = FirstLine(text);
    }
    Emit([&](RunRenderer& r) { r.RunMessage(text, caption, icon); });
}

void RunReporter::RunRefused(const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (m_runProblem.empty()) {
        m_runProblem = text;
    }
    Emit([&](RunRenderer& r) { r.RunRefused(text); });
}

TargetOutcome RunReporter::Finished(size_t target, TargetOutcome outcome) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    if (outcome == TargetOutcome::Ok && !state.problem.empty()) {
        outcome = TargetOutcome::Failed;
    }
    state.outcome = outcome;
    state.phase = TargetPhase::Done;
    state.seconds = std::chrono::duration<double>(RunClock::now() - state.started).count();
    Emit([&](RunRenderer& r) { r.Finished(state); });
    return outcome;
}

void RunReporter::NotStarted(size_t target, const std::string& why) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    state.outcome = TargetOutcome::NotStarted;
    state.problem = why;
    state.phase = TargetPhase::Done;
    Emit([&](RunRenderer& r) { r.Finished(state); });
}

int RunReporter::Summary() {
    std::lock_guard lock(m_mutex);
    int code = 0;
    for (TargetState& state : m_states) {
        if (state.phase == TargetPhase::Waiting) {
            state.outcome = TargetOutcome::Failed;
            state.problem = m_runProblem;
            state.phase = TargetPhase::Done;
            Emit([&](RunRenderer& r) { r.Finished(state); });
        }
        if (state.outcome != TargetOutcome::Ok) {
            code = 1;
        }
    }
    if (InterruptRequested()) {
        code = kInterruptedExit;
    }
    const double seconds = std::chrono::duration<double>(RunClock::now() - m_start).count();
    Emit([&](RunRenderer& r) { r.Summary(m_states, code, seconds); });
    for (const auto& renderer : m_renderers) {
        if (const std::string error = renderer->OutputError(); !error.empty()) {
            std::fprintf(stderr, "zentrik-cli: %s\n", error.c_str());
            code = code == 0 ? 1 : code;
        }
    }
    return code;
}

double RunReporter::SecondsSinceStart() const {
    return std::chrono::duration<double>(RunClock::now() - m_start).count();
}
