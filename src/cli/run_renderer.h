// SPDX-License-Identifier: MIT
#pragma once
// One way of showing a run: the text of a single target, a line per event, live lines on a
// terminal, or JSON Lines. The reporter calls it under its lock, one event at a time, in the
// order the events happened.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/run_state.h"
#include "link/message.h"

class RunRenderer {
public:
    virtual ~RunRenderer() = default;
    virtual void Started(const TargetState&) {}
    // The device or version text changed (cleared, unknown, or as identified).
    virtual void TextsChanged(const TargetState&) {}
    virtual void Identified(const TargetState&) {}
    // The page loop began (`first`) or moved on.
    virtual void Progress(const TargetState&, bool /*first*/) {}
    virtual void Message(const TargetState&, const std::string& /*text*/,
                         const std::string& /*caption*/, MessageIcon) {}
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
