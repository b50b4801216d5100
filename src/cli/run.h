// SPDX-License-Identifier: MIT
#pragma once
// A run of one operation (check, upload, dump) on its targets: what each target's state is,
// the outputs that show it, the one reporter every target's events go through, the runner
// that starts them, and the exit code they add up to.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/target_list.h"
#include "link/bootloader_link.h"
#include "link/message.h"
#include "ops/firmware_upload.h"

// The process's exit codes; which one a run ends with is decided in run.cpp alone.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // any error or warning
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it

enum class Operation { Check, Upload, Dump, Read, Verify, SetAddress };

// "check", "upload", "dump", "read", "verify", "set-address".
const char* OperationName(Operation operation);

enum class TargetOutcome {
    Ok,           // done, and certainly so
    Uncertain,    // every page acknowledged, some only after a repeat request
    Failed,       // a box said what failed
    Interrupted,  // stopped by Ctrl-C between two exchanges
    NotStarted,   // --fail-fast or Ctrl-C came first, or a target on its line may be awake
};

// "ok", "uncertain", "failed", "interrupted", "not started".
const char* OutcomeName(TargetOutcome outcome);

// How a target's operation ended, as the runner needs it.
struct TargetEnd {
    TargetOutcome outcome = TargetOutcome::Failed;
    // Woken but no 'J' acknowledged: it may still be in its bootloader, taking whatever goes
    // out on its line for itself.
    bool mayStillBeAwake = false;
    // Another board found awake in its bootloader on the line before the wake-up: the rest of
    // the line waits for it too.
    std::string awakeOnTheLine;
};

enum class TargetPhase { Waiting, Running, Done };

using RunClock = std::chrono::steady_clock;

// What a dump has received so far.
struct DumpProgress {
    bool receiving = false;  // the request went out and the file is open
    uint64_t bytes = 0;
    unsigned percent = 0;
    std::string file;
};

// What a read, a verify or a set-address has found so far.
struct ReadbackState {
    unsigned firstPage = 0;
    unsigned pageCount = 0;  // to read, or of the image compared
    unsigned pagesRead = 0;
    uint64_t bytes = 0;  // stored in `file`
    std::string file;
    bool compared = false;  // verify: every checksum came through, `differing` is the answer
    std::vector<unsigned> differing;
    int address = -1;  // set-address: the address stored, -1 before it is
};

struct TargetState {
    Target target;
    std::string label;
    Operation operation = Operation::Check;
    TargetPhase phase = TargetPhase::Waiting;
    // The link's texts, as the dialog's labels would show them.
    std::string deviceText;
    std::string versionText;
    // Set once the bootloader has answered the identify frame.
    bool identified = false;
    uint8_t deviceCode = 0;
    std::string device;          // "mega8", "unknown device 0x7F"
    std::string version;         // "1.02"
    unsigned protocolLevel = 0;  // 1 without a tag in the answer to 'I'
    bool verified = false;       // by the bootloader's checksum before the jump
    // The rate the frames went at after identify, once settled; 0 before.
    uint32_t frameBaud = 0;
    std::string frameRateFallback;  // why not faster, "" when nothing faster failed
    unsigned pageSize = 0;
    uint32_t flashSize = 0;  // 0 for a device outside the table
    // The page loop, once it has begun.
    bool pagesGoingOut = false;
    UploadProgress progress;
    DumpProgress dump;
    ReadbackState readback;
    unsigned percent = 0;     // of the transfer, once it moves
    std::string percentText;  // "40 %", "" before it moves
    TargetOutcome outcome = TargetOutcome::NotStarted;
    std::string problem;  // the first line of the first warning or error box, or why it
                          // was not started
    std::string closing;  // what ended it well ("File upload OK!", "Debug file created!")
    RunClock::time_point started;
    double seconds = 0;
};

// One way of showing a run: the text of a single target, a line per event, live lines on a
// terminal, or JSON Lines. The reporter calls it under its lock, one event at a time, in the
// order the events happened.
class RunRenderer {
public:
    virtual ~RunRenderer() = default;
    virtual void Started(const TargetState&) {}
    // The device or version text changed (cleared, unknown, or as identified).
    virtual void TextsChanged(const TargetState&) {}
    virtual void Identified(const TargetState&) {}
    // The rate the frames go at is settled (frameBaud, frameRateFallback).
    virtual void FrameRate(const TargetState&) {}
    // The page loop or the dump's download began (`first`) or moved on.
    virtual void Progress(const TargetState&, bool /*first*/) {}
    virtual void Message(const TargetState&, const std::string& /*text*/,
                         const std::string& /*caption*/, MessageIcon) {}
    // A line the operation says that is no box (the download's status, where its file went):
    // a failure goes to stderr whatever -q says.
    virtual void Line(const TargetState&, const std::string& /*text*/, bool /*failure*/) {}
    // A box of the run itself, shown before any target started.
    virtual void RunMessage(const std::string& /*text*/, const std::string& /*caption*/,
                            MessageIcon) {}
    // The run refused before any target started, with a line of its own rather than a box
    // ("fw.hex looks like Intel HEX: ..."): on stderr, unless the renderer says it its way.
    virtual void RunRefused(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
    // A line of the -v trace.
    virtual void Trace(const TargetState&, const std::string& /*line*/) {}
    virtual void Finished(const TargetState&) {}
    virtual void Summary(const std::vector<TargetState>&, int /*exitCode*/, double /*seconds*/) {}
    // Why what it wrote may not have arrived (a full disk, a closed pipe), "" while it all did.
    virtual std::string OutputError() const { return ""; }
};

// The one place a run's targets report to, from whichever thread runs them: it keeps each
// target's state and hands every event to the outputs under one lock, so no two lines ever
// mix and the outputs see the events in the order they happened.
class RunReporter {
public:
    RunReporter(Operation operation, const std::vector<Target>& targets,
                std::vector<std::unique_ptr<RunRenderer>> renderers);

    void Started(size_t target);
    // After a show point: the labels, and what the bootloader said of itself (none when it
    // has not answered).
    void Texts(size_t target, const std::string& deviceText, const std::string& versionText,
               const BootloaderIdentity* identity);
    // The page loop: the image shaped for the device, then after each page.
    void Progress(size_t target, const UploadProgress& progress);
    // The dump's download: once the request went out, then as the block comes.
    void Received(size_t target, const DumpProgress& progress);
    // Pages read back: once before the first, then after each.
    void PagesRead(size_t target, unsigned done, unsigned count);
    // What a read, verify or set-address found, for its result.
    void Readback(size_t target, const ReadbackState& readback);
    void Message(size_t target, const std::string& text, const std::string& caption,
                 MessageIcon icon);
    // A line that is no box; `closing` when it says the operation ended well, `problem` when
    // it says what failed (each kept for the result unless a box came first).
    enum class LineRole { Plain, Closing, Problem, Failure };
    void Line(size_t target, const std::string& text, LineRole role);
    void Trace(size_t target, const std::string& line);
    // The bootloader's checksum matched the whole image before its 'J': said on a line of
    // its own after the closing box, and in the result.
    void Verified(size_t target, unsigned pageCount);
    void FrameRate(size_t target, const ::FrameRate& rate);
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
    // that never ran (failed, with the run's problem), the summary, and the exit code.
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

// Runs an operation on every target of a run: one thread a port, so that different ports work
// side by side, and the addresses of one port one after another, since they share its line.
// `run` does the operation on targets[i] and says how it ended; it is called on the port's
// thread. With `failFast` no target starts after one has ended other than Ok; after Ctrl-C
// none starts either; and once a target may still be awake in its bootloader, no further
// target of its line starts, since that one would take their frames. Returns once every
// target has ended or been left out.
void RunTargets(const std::vector<Target>& targets, bool failFast, RunReporter& reporter,
                const std::function<TargetEnd(size_t)>& run);

// Why a target was left out after `awake` ended on the same line without starting its
// application: "not started: @3 may still be in its bootloader on this line"; or after a
// target found `board` awake there before its wake-up: "not started: @7 (mega8, bootloader
// 2.00) is awake in its bootloader on this line".
std::string AwakeOnTheLineText(const Target& awake);
std::string FoundAwakeOnTheLineText(const std::string& board);
