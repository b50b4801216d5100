// SPDX-License-Identifier: MIT
#include "cli/target_ui.h"

#include "cli/interrupt.h"
#include "ops/labels.h"

// Passes one target's boxes, texts and progress to the shared reporter under its index m_target.
// Bind has to come before the port and link are used, so that their boxes and stop queries arrive
// here. The message sink keeps a pointer to this object, which must therefore live as long as the
// port may call it.
void TargetUi::Bind(CSerialPort& port, CBootloaderLink& link) {
    port.SetMessageSink([this](const std::string& text, const std::string& caption,
                               MessageIcon icon) { ShowMessage(text, caption, icon); });
    port.SetStopQuery([] { return InterruptRequested(); });
    link.OnQueryStop = [] { return InterruptRequested(); };
}

void TargetUi::ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    m_reporter.Message(m_target, text, caption, icon);
}

void TargetUi::ClearIdentity() {
    m_deviceText.clear();
    m_versionText.clear();
    m_reporter.Texts(m_target, m_deviceText, m_versionText, nullptr);
}

void TargetUi::ShowIdentity(const std::optional<BootloaderIdentity>& identity) {
    UpdateIdentityLabels(identity, m_deviceText, m_versionText);
    // The pointer refers to the caller's object; null stands for no identity.
    m_reporter.Texts(m_target, m_deviceText, m_versionText, identity ? &*identity : nullptr);
}

bool TargetUi::StopRequested() {
    return InterruptRequested();
}

void TargetUi::ShowProgress(const UploadProgress& progress) {
    if (progress.stage == UploadStage::Ready || progress.stage == UploadStage::Sending) {
        m_reporter.Progress(m_target, progress);
    }
}
