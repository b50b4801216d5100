// SPDX-License-Identifier: MIT
#include "cli/target_ui.h"

#include "cli/interrupt.h"

void TargetUi::Bind(CSerialPort& port, CBootloaderLink& link, const std::string& deviceText,
                    const std::string& versionText) {
    m_link = &link;
    m_deviceText = &deviceText;
    m_versionText = &versionText;
    port.SetMessageSink([this](const std::string& text, const std::string& caption,
                               MessageIcon icon) { ShowMessage(text, caption, icon); });
    port.SetStopQuery([] { return InterruptRequested(); });
    link.OnTextsChanged = [this] { ShowTexts(); };
    link.OnQueryStop = [] { return InterruptRequested(); };
}

void TargetUi::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    m_reporter.Message(m_target, text, caption, icon);
}

void TargetUi::ShowTexts() {
    if (m_link != nullptr) {
        const bool identified = m_link->Identified();
        const unsigned version = m_link->m_rxData[1] + 256u * m_link->m_rxData[2];
        m_reporter.Texts(m_target, *m_deviceText, *m_versionText, identified, m_link->m_rxData[0],
                         m_link->m_pageSize, version);
    }
}

bool TargetUi::StopRequested() {
    return InterruptRequested();
}

void TargetUi::ShowProgress(const UploadProgress& progress) {
    if (progress.stage == UploadStage::Ready || progress.stage == UploadStage::Sending) {
        m_reporter.Progress(m_target, progress);
    }
}
