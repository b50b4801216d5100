// The user commands that talk to the target, and what they show through the dialog.
#include <QComboBox>
#include <QProgressBar>

#include "app/loader_dlg.h"
#include "ops/link_session.h"
#include "ops/target_check.h"

LinkInputs CLoaderDlg::CurrentLinkInputs() const {
    return {.portName = PortNameFromIndex(m_comboPort->currentIndex()),
            .wakeBaudText = m_comboBaud->currentText().toStdString(),
            .address = m_nAddress};
}

// The HEX lamp alone decides whether the file is converted; the encryption lamp reaches the
// identify frame through the link's hook.
void CLoaderDlg::OnStartUpload() {
    const UploadRequest request{.link = CurrentLinkInputs(),
                                .path = m_strPath,
                                .convertHex = m_lampHex.m_nState == CIndicatorLamp::LampLit,
                                .imagePath = kPageImageFile};
    UploadFirmware(request, m_port, m_link, *this);
}

void CLoaderDlg::CheckTarget() {
    ::CheckTarget(CurrentLinkInputs(), m_port, m_link, m_strDevice, m_strVersion, *this);
}

void CLoaderDlg::ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
    m_prompts.MessageBox(this, text, caption, icon);
}

void CLoaderDlg::ShowTexts() {
    UpdateData(false);
}

void CLoaderDlg::SetProgress(unsigned percent) {
    m_progress->setValue(static_cast<int>(percent));
}

void CLoaderDlg::SetPercentText(const std::string& text) {
    m_strPercent = text;
}
