// SPDX-License-Identifier: MIT
#pragma once
// A run of one target as the command prints it: the device and version lines and the boxes as
// lines (information on `info`, warnings and errors on stderr), the bar or the percent lines,
// and the transfer's last line ("16384 bytes in 18.9 s (868 B/s)").

#include <cstdio>
#include <string>

#include "cli/cli_ui.h"
#include "cli/progress_bar.h"
#include "cli/run_renderer.h"

class ClassicOutput : public RunRenderer {
public:
    ClassicOutput(std::FILE* info, bool quiet, bool terminal);

    void TextsChanged(const TargetState& state) override;
    void Progress(const TargetState& state, bool first) override;
    void Message(const TargetState& state, const std::string& text, const std::string& caption,
                 MessageIcon icon) override;
    void RunMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void Trace(const TargetState& state, const std::string& line) override;
    void Finished(const TargetState& state) override;

private:
    std::FILE* m_info;
    bool m_quiet;
    CliUi m_cli;
    ProgressBar m_bar;
    std::string m_deviceText;
    std::string m_versionText;
};

// The page loop's place as the bar counts it.
BarProgress PagesProgress(const UploadProgress& progress);
