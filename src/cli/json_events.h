// SPDX-License-Identifier: MIT
#pragma once
// A run as JSON Lines on stdout, for CI: one object an event, each with "event", the "target"
// it concerns (null for the run's own error and for the summary, which lists them all) and
// "time" in seconds since the run began.
// The README documents the objects; a test keeps them as documented.

#include <cstdio>
#include <map>
#include <string>

#include "cli/json_line.h"
#include "cli/run_renderer.h"

// The keys every object of a run starts with: "event", "target" (null when `target` is empty)
// and "time".
JsonLine JsonEvent(const char* event, const std::string& target, double time);
// A warning or error box: its caption, its first line as "text", the lines under it as "detail".
JsonLine JsonBoxEvent(const std::string& target, double time, const std::string& text,
                      const std::string& caption, MessageIcon icon);
// "ok", ..., "not_started": an outcome as a JSON value.
std::string JsonOutcome(TargetOutcome outcome);
// Writes the object as one line and flushes it, so a reader sees each event as it happens.
// False, with errno set, when the line may not have arrived whole.
bool WriteJsonLine(std::FILE* out, const JsonLine& line);

// A usage error (exit 2) as a JSON line on stdout, for a caller that asked for --json:
// {"event":"usage_error","target":null,"time":0,"text":...,"exit_code":2}.
void WriteJsonUsageError(const std::string& text);

class JsonEvents : public RunRenderer {
public:
    // `operation` is "check" or "upload"; times count from here.
    JsonEvents(std::FILE* out, std::string operation)
        : m_out(out), m_operation(std::move(operation)), m_start(RunClock::now()) {}

    void Started(const TargetState& state) override;
    void Identified(const TargetState& state) override;
    void Progress(const TargetState& state, bool first) override;
    void Message(const TargetState& state, const std::string& text, const std::string& caption,
                 MessageIcon icon) override;
    void RunMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void RunRefused(const std::string& text) override;
    void Finished(const TargetState& state) override;
    void Summary(const std::vector<TargetState>& states, int exitCode, double seconds) override;
    std::string OutputError() const override { return m_outputError; }

private:
    JsonLine Event(const char* name, const TargetState* state) const;
    double Now() const;
    // After a failed write nothing more is written: a line cut short would tear the next.
    void Write(const JsonLine& line);

    std::FILE* m_out;
    std::string m_operation;
    RunClock::time_point m_start;
    std::map<std::string, unsigned> m_percent;  // by target: the latest percentage written
    std::string m_outputError;
};
