// SPDX-License-Identifier: MIT
#pragma once
// Several targets on a terminal: one line a target (port and address, device, bar or state),
// redrawn in place as they move on. Boxes and trace lines are printed above the block, whole,
// and the block is drawn again under them; the summary table follows the block at the end.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/text_output.h"

class LiveLines : public RunRenderer {
public:
    LiveLines(std::FILE* out, bool quiet, const std::vector<Target>& targets);

    void Started(const TargetState& state) override { Redraw(state, true); }
    void Identified(const TargetState& state) override { Redraw(state, true); }
    void Progress(const TargetState& state, bool) override { Redraw(state, false); }
    void Message(const TargetState& state, const std::string& text, const std::string& caption,
                 MessageIcon icon) override;
    void Line(const TargetState& state, const std::string& text, bool failure) override;
    void RunMessage(const std::string& text, const std::string& caption,
                    MessageIcon icon) override {
        Above(stderr, "", BoxLines(text, caption, icon));
    }
    void Trace(const TargetState& state, const std::string& line) override;
    void Finished(const TargetState& state) override { Redraw(state, true); }
    void Summary(const std::vector<TargetState>& states, int exitCode, double seconds) override;

private:
    // Updates the target's row; draws the block now when `now`, else at most every so often.
    void Redraw(const TargetState& state, bool now);
    void Draw();
    // Takes the block off the screen, so that lines printed next take its place.
    void Erase();
    std::string Row(const TargetState& state, size_t width) const;
    void Above(std::FILE* stream, const std::string& prefix, const std::string& text);

    std::FILE* m_out;
    bool m_quiet;
    std::vector<TargetState> m_rows;
    size_t m_labelWidth = 0;
    size_t m_drawnLines = 0;
    RunClock::time_point m_lastDraw;
};
