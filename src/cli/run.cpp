// SPDX-License-Identifier: MIT
#include "cli/run.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include "cli/console.h"
#include "link/device_table.h"
#include "link/serial_port.h"
#include "ops/labels.h"
#include "ops/messages.h"

namespace {

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The dialog's headlines that name no cause ("Error opening file!" for a HEX file with a bad
// checksum, "GetCommState Error" for a regular file): on the command line the first line of
// their cause takes their place, so that an error's first line says what went wrong.
std::string CauseFirst(const std::string& text) {
    const std::string headline = FirstLine(text);
    const bool causeless =
        headline == messages::kFileOpenError.text || headline == messages::kGetCommStateError.text;
    return causeless && text.size() > headline.size() ? text.substr(headline.size() + 1) : text;
}

// A box as a result's problem: its first line and the first line of its cause.
std::string ProblemOf(const std::string& text) {
    const std::string first = FirstLine(text);
    if (first.size() == text.size()) {
        return first;
    }
    const bool sentence = !first.empty() && (first.back() == '!' || first.back() == '.');
    return first + (sentence ? " " : ": ") + FirstLine(text.substr(first.size() + 1));
}

// 0 only when every target ended Ok; 130 after Ctrl-C, 1 otherwise.
int ExitCodeOf(const std::vector<TargetState>& states) {
    if (InterruptRequested()) {
        return kExitInterrupted;
    }
    for (const TargetState& state : states) {
        if (state.outcome != TargetOutcome::Ok) {
            return kExitFailed;
        }
    }
    return kExitOk;
}

}  // namespace

const char* OperationName(Operation operation) {
    switch (operation) {
        case Operation::Check:
            return "check";
        case Operation::Upload:
            return "upload";
        case Operation::Dump:
            return "dump";
        case Operation::Read:
            return "read";
        case Operation::Verify:
            return "verify";
        case Operation::SetAddress:
            break;
    }
    return "set-address";
}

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

RunReporter::RunReporter(Operation operation, const std::vector<Target>& targets,
                         std::vector<std::unique_ptr<RunRenderer>> renderers)
    : m_renderers(std::move(renderers)), m_start(RunClock::now()) {
    for (const Target& target : targets) {
        TargetState state;
        state.target = target;
        state.label = target.Label();
        state.operation = operation;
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
        state.device = DeviceName(identity->deviceCode);
        state.version = VersionNumberText(identity->version);
        state.protocolLevel = identity->protocolLevel;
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
    state.percent = progress.percent;
    state.percentText = progress.stage == UploadStage::Sending ? PercentText(progress.percent) : "";
    Emit([&](RunRenderer& r) { r.Progress(state, first); });
}

void RunReporter::Received(size_t target, const DumpProgress& progress) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    const bool first = progress.receiving && !state.dump.receiving;
    state.dump = progress;
    if (!progress.receiving) {
        return;  // where the block goes, or what came in the end: nothing to show
    }
    state.percent = progress.percent;
    state.percentText = first ? "" : PercentText(progress.percent);
    Emit([&](RunRenderer& r) { r.Progress(state, first); });
}

void RunReporter::PagesRead(size_t target, unsigned done, unsigned count) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    const bool first = state.readback.pageCount == 0 || count != state.readback.pageCount;
    state.readback.pageCount = count;
    state.readback.pagesRead = done;
    state.percent = count == 0 ? 0 : done * 100 / count;
    state.percentText = first ? "" : PercentText(state.percent);
    Emit([&](RunRenderer& r) { r.Progress(state, first); });
}

void RunReporter::Readback(size_t target, const ReadbackState& readback) {
    std::lock_guard lock(m_mutex);
    m_states[target].readback = readback;
}

void RunReporter::Message(size_t target, const std::string& boxText, const std::string& caption,
                          MessageIcon icon) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    const std::string text = CauseFirst(boxText);
    if (icon == MessageIcon::Information) {
        state.closing = FirstLine(text);
    } else if (state.problem.empty()) {
        state.problem = ProblemOf(text);
    }
    Emit([&](RunRenderer& r) { r.Message(state, text, caption, icon); });
}

void RunReporter::Line(size_t target, const std::string& text, LineRole role) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    if (role == LineRole::Closing) {
        state.closing = text;
    } else if (role == LineRole::Problem && state.problem.empty()) {
        state.problem = text;
    }
    const bool failure = role == LineRole::Problem || role == LineRole::Failure;
    Emit([&](RunRenderer& r) { r.Line(state, text, failure); });
}

void RunReporter::FrameRate(size_t target, const ::FrameRate& rate) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    state.frameBaud = rate.baud;
    state.frameRateFallback = rate.fallback;
    Emit([&](RunRenderer& r) { r.FrameRate(state); });
}

void RunReporter::Verified(size_t target, unsigned pageCount) {
    std::lock_guard lock(m_mutex);
    TargetState& state = m_states[target];
    state.verified = true;
    const std::string text = "verified: the bootloader's checksum of the " +
                             std::to_string(pageCount) + " pages matches the image";
    Emit([&](RunRenderer& r) { r.Line(state, text, false); });
}

void RunReporter::Trace(size_t target, const std::string& line) {
    std::lock_guard lock(m_mutex);
    const TargetState& state = m_states[target];
    Emit([&](RunRenderer& r) { r.Trace(state, line); });
}

void RunReporter::RunMessage(const std::string& boxText, const std::string& caption,
                             MessageIcon icon) {
    std::lock_guard lock(m_mutex);
    const std::string text = CauseFirst(boxText);
    if (icon != MessageIcon::Information && m_runProblem.empty()) {
        m_runProblem = ProblemOf(text);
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
    for (TargetState& state : m_states) {
        if (state.phase == TargetPhase::Waiting) {
            state.outcome = TargetOutcome::Failed;
            state.problem = m_runProblem;
            state.phase = TargetPhase::Done;
            Emit([&](RunRenderer& r) { r.Finished(state); });
        }
    }
    int code = ExitCodeOf(m_states);
    const double seconds = std::chrono::duration<double>(RunClock::now() - m_start).count();
    Emit([&](RunRenderer& r) { r.Summary(m_states, code, seconds); });
    // What the outputs could not write is a failure too, after the summary that says the rest.
    for (const auto& renderer : m_renderers) {
        if (const std::string error = renderer->OutputError(); !error.empty()) {
            std::fprintf(stderr, "zentrik-cli: %s\n", error.c_str());
            code = code == kExitOk ? kExitFailed : code;
        }
    }
    return code;
}

double RunReporter::SecondsSinceStart() const {
    return std::chrono::duration<double>(RunClock::now() - m_start).count();
}

std::string AwakeOnTheLineText(const Target& awake) {
    return "not started: @" + std::to_string(awake.address) +
           " may still be in its bootloader on this line";
}

std::string FoundAwakeOnTheLineText(const std::string& board) {
    return "not started: " + board + " is awake in its bootloader on this line";
}

void RunTargets(const std::vector<Target>& targets, bool failFast, RunReporter& reporter,
                const std::function<TargetEnd(size_t)>& run) {
    std::map<std::string, std::vector<size_t>> byPort;
    for (size_t i = 0; i < targets.size(); ++i) {
        byPort[targets[i].port].push_back(i);
    }
    std::atomic<bool> anyFailed{false};
    const auto runLine = [&](const std::vector<size_t>& line) {
        std::string awakeOnTheLine;
        for (const size_t target : line) {
            if ((failFast && anyFailed.load()) || InterruptRequested() || !awakeOnTheLine.empty()) {
                reporter.NotStarted(target, awakeOnTheLine);
                continue;
            }
            reporter.Started(target);
            const TargetEnd end = run(target);
            if (reporter.Finished(target, end.outcome) != TargetOutcome::Ok) {
                anyFailed = true;
            }
            if (!end.awakeOnTheLine.empty()) {
                awakeOnTheLine = FoundAwakeOnTheLineText(end.awakeOnTheLine);
            } else if (end.mayStillBeAwake && line.size() > 1) {
                awakeOnTheLine = AwakeOnTheLineText(targets[target]);
            }
        }
    };
    // One line needs no thread of its own.
    if (byPort.size() == 1) {
        runLine(byPort.begin()->second);
        return;
    }
    std::vector<std::thread> threads;
    for (const auto& [port, line] : byPort) {
        threads.emplace_back(runLine, std::cref(line));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}
