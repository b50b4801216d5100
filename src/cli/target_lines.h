// SPDX-License-Identifier: MIT
#pragma once
// Several targets for a log or a pipe: each event a whole line of its own that names its target
// ("[/dev/ttyUSB0 @3] Device: mega8"), so lines from targets running side by side never mix;
// progress every tenth of the way; the summary table at the end. Information goes to `out`,
// warnings, errors and the trace to stderr.

#include <cstdio>
#include <map>
#include <string>

#include "cli/run_renderer.h"

class TargetLines : public RunRenderer {
public:
    TargetLines(std::FILE* out, bool quiet) : m_out(out), m_quiet(quiet) {}

    void Started(const TargetState& state) override;
    void TextsChanged(const TargetState& state) override;
    void Progress(const TargetState& state, bool first) override;
    void Message(const TargetState& state, const std::string& text, const std::string& caption,
                 MessageIcon icon) override;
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

    void Line(std::FILE* stream, const TargetState& state, const std::string& text);

    std::FILE* m_out;
    bool m_quiet;
    std::map<std::string, Shown> m_shown;  // by target label
};

// `text` with `prefix` before each of its lines, each ended by a newline.
std::string PrefixedLines(const std::string& prefix, const std::string& text);

// A box as lines: "Caption: text", then each further line indented under it.
std::string BoxLines(const std::string& text, const std::string& caption, MessageIcon icon);

// What a finished target's line says: "ok: 16384 bytes in 18.9 s (868 B/s)",
// "failed after 7.1 s: No response from bootloader!", "not started".
std::string OutcomeLine(const TargetState& state);
