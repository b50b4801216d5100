// SPDX-License-Identifier: MIT
#pragma once
// Every JSON object the command line writes. A run as JSON Lines on stdout, for CI: one
// object an event, each with "event", the "target" it concerns (null for the run's own error
// and for the summary, which lists them all) and "time" in seconds since the run began; a
// usage error; the serial devices of `ports --json`.
// docs/cli.md documents the objects; a test keeps them as documented.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/json_line.h"
#include "cli/run.h"
#include "ports/port_list.h"

// A usage error (exit 2) as a JSON line on stdout, for a caller that asked for --json:
// {"event":"usage_error","target":null,"time":0,"text":...,"exit_code":2}.
void WriteJsonUsageError(const std::string& text);
// A usage error as the commands report one: "zentrik-cli: TEXT" on stderr and, for a caller
// that asked for --json, the line above. Returns the usage exit status.
int ReportUsageError(const std::string& text, bool json);

// One {"event":"port",...} line a device, every key present in every line.
std::string PortListingJson(const std::vector<SerialPortInfo>& ports);

class JsonEvents : public RunRenderer {
public:
    // Times count from here.
    explicit JsonEvents(std::FILE* out) : m_out(out), m_start(RunClock::now()) {}

    void Started(const TargetState& state) override;
    void Identified(const TargetState& state) override;
    void FrameRate(const TargetState& state) override;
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
    RunClock::time_point m_start;
    std::map<std::string, unsigned> m_percent;  // by target: the latest percentage written
    std::string m_outputError;
};
