// The hidden debug information download of button 1015.
#include "app/debug_info_dlg.h"
#include "app/loader_dlg.h"

// The main port is closed while the download dialog holds the line with a port of its own.
void CLoaderDlg::OnInfoDump() {
    DumpDebugInfo(CurrentLinkInputs(), m_port, m_link, *this, [this](const std::string& portName) {
        CDebugInfoDlg download(m_prompts, this);
        download.m_strPortName = portName;
        download.DoModal();
    });
}
