// SPDX-License-Identifier: MIT
#pragma once
// A run as text: the lines it is told in, and the outputs for one target and for several in a
// log or a pipe (live_lines.h has the one for several on a terminal). Information goes to
// `info`: stdout, or stderr when stdout carries JSON; warnings, errors and the trace go to
// stderr.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "cli/run.h"

// A box as lines: "Caption: text", then each further line indented under it; information
// boxes without their caption.
std::string BoxLines(const std::string& text, const std::string& caption, MessageIcon icon);

// `text` with `prefix` before each of its lines, each ended by a newline.
std::string PrefixedLines(const std::string& prefix, const std::string& text);

// "16384 bytes in 18.9 s (868 B/s)", or "8192 of 16384 bytes in ..." when the pages stopped
// short; "" when no page went out.
std::string TransferLine(const TargetState& state);

// What a finished target's line says: "ok: 16384 bytes in 18.9 s (868 B/s)",
// "failed after 7.1 s: No response from bootloader!", "not started".
std::string OutcomeLine(const TargetState& state);

// A target's state in a few words for its line: "waiting", "waking", "identified", "ok: ...".
std::string StateWords(const TargetState& state);

// Where the target's transfer stands as the bar counts it: pages for an upload, bytes of the
// debug block for a dump.
BarProgress BarProgressOf(const TargetState& state);

// The table that closes a run of several targets: one row a target (target, device, result,
// pages, time, and what went wrong), then a line that counts them.
std::string SummaryTable(const std::vector<TargetState>& states);

// A run of one target as the command has always printed it: the device and version lines, the
// boxes as lines, the bar or the percent lines, and the transfer's last line.
class ClassicOutput : public RunRenderer {
public:
    ClassicOutput(std::FILE* info, bool quiet, bool terminal)
        : m_info(info), m_quiet(quiet), m_bar(info, terminal) {}

    void TextsChanged(const TargetState& state) override;
    void Progress(const TargetState& state, bool first) override;
    void Message(const TargetState& state, const std::string& text, const std::string& caption,
                 MessageIcon icon) override;
    void Line(const TargetState& state, const std::string& text, bool failure) override;
    void RunMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void Trace(const TargetState& state, const std::string& line) override;
    void Finished(const TargetState& state) override;

private:
    void Print(const std::string& text, bool failure);

    std::FILE* m_info;
    bool m_quiet;
    ProgressBar m_bar;
    std::string m_deviceText;
    std::string m_versionText;
};

// Several targets for a log or a pipe: each event a whole line of its own that names its target
// ("[/dev/ttyUSB0 @3] Device: mega8"), so lines from targets running side by side never mix;
// progress every tenth of the way; the summary table at the end.
class TargetLines : public RunRenderer {
public:
    TargetLines(std::FILE* out, bool quiet) : m_out(out), m_quiet(quiet) {}

    void Started(const TargetState& state) override;
    void TextsChanged(const TargetState& state) override;
    void Progress(const TargetState& state, bool first) override;
    void Message(const TargetState& state, const std::string& text, const std::string& caption,
                 MessageIcon icon) override;
    void Line(const TargetState& state, const std::string& text, bool failure) override;
    void RunMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void Trace(const TargetState& state, const std::string& line) override;
    void Finished(const TargetState& state) override;
    void Summary(const std::vector<TargetState>& states, int exitCode, double seconds) override;

private:
    struct Shown {
        std::string deviceText;
        std::string versionText;
        unsigned tenths = 0;  // progress printed up to this tenth
    };

    void Print(std::FILE* stream, const TargetState& state, const std::string& text);

    std::FILE* m_out;
    bool m_quiet;
    std::map<std::string, Shown> m_shown;  // by target label
};
