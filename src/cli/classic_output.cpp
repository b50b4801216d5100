// SPDX-License-Identifier: MIT
#include "cli/classic_output.h"

ClassicOutput::ClassicOutput(std::FILE* info, bool quiet, bool terminal)
    : m_info(info), m_quiet(quiet), m_cli(quiet, info), m_bar(info, terminal) {
    m_cli.WatchTexts(&m_deviceText, &m_versionText);
}

BarProgress PagesProgress(const UploadProgress& progress) {
    return {
        progress.bytesSent, progress.imageLength,
        std::to_string(progress.pagesSent) + "/" + std::to_string(progress.pageCount) + " pages"};
}

void ClassicOutput::TextsChanged(const TargetState& state) {
    m_deviceText = state.deviceText;
    m_versionText = state.versionText;
    m_cli.ShowTexts();
}

void ClassicOutput::Progress(const TargetState& state, bool first) {
    if (m_quiet) {
        return;
    }
    if (first) {
        m_bar.Start(PagesProgress(state.progress));
    } else if (!state.percentText.empty()) {
        m_bar.Update(PagesProgress(state.progress), state.percentText);
    }
}

void ClassicOutput::Message(const TargetState&, const std::string& text, const std::string& caption,
                            MessageIcon icon) {
    m_bar.Finish();
    m_cli.ShowMessage(text, caption, icon);
}

void ClassicOutput::RunMessage(const std::string& text, const std::string& caption,
                               MessageIcon icon) {
    m_cli.ShowMessage(text, caption, icon);
}

void ClassicOutput::Trace(const TargetState&, const std::string& line) {
    m_bar.Finish();
    std::fflush(m_info);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void ClassicOutput::Finished(const TargetState& state) {
    m_bar.Finish();
    const std::string transfer = TransferLine(state);
    if (!m_quiet && !transfer.empty()) {
        std::fprintf(m_info, "%s\n", transfer.c_str());
        std::fflush(m_info);
    }
}
