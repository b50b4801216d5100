// SPDX-License-Identifier: MIT
// The user commands that talk to the target, and what they show through the view.
#include "dialog/link_choice.h"
#include "dialog/loader_dlg.h"
#include "dialog/resource_ids.h"
#include "lamp/lamp_codes.h"
#include "ops/debug_download.h"
#include "ops/labels.h"
#include "ops/link_session.h"
#include "ops/messages.h"
#include "ops/target_check.h"
#include "ops/upload_image.h"

LinkInputs CLoaderDlg::CurrentLinkInputs() const {
    const int baudIndex = m_view.GetCurSel(IDC_COMBO_BAUD);
    return {.portName = ChosenPortName(),
            .wakeBaud = WakeBaudFromText(m_view.GetLBText(IDC_COMBO_BAUD, baudIndex)),
            .address = m_nAddress};
}

// The HEX lamp alone decides whether the file is converted; the encryption lamp reaches the
// identify frame through the link's hook. The lamps know no ELF file, which would go out byte
// for byte: it is refused before anything is woken.
void CLoaderDlg::OnStartUpload() {
    if (IsElfFile(m_strPath)) {
        ShowBox(*this, messages::kFileOpenError,
                m_strPath +
                    ": an ELF file, which the dialog does not send: choose the HEX file "
                    "made from it (avr-objcopy -O ihex) or upload it with zentrik-cli");
        return;
    }
    const UploadRequest request{.link = CurrentLinkInputs(),
                                .path = m_strPath,
                                .convertHex = m_view.LampState(IDC_LAMP_HEX) == LampCodes::LampLit,
                                .imagePath = kPageImageFile,
                                .expectDevice = ""};
    UploadFirmware(request, m_port, m_link, *this);
}

void CLoaderDlg::CheckTarget() {
    ::CheckTarget(CurrentLinkInputs(), m_port, m_link, *this);
}

// The main port is closed while the download dialog holds the line with a port of its own.
void CLoaderDlg::OnInfoDump() {
    DumpDebugInfo(CurrentLinkInputs(), m_port, m_link, *this,
                  [this](const std::string& portName) { m_view.RunDebugInfoDialog(portName); });
}

void CLoaderDlg::ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
    m_view.ShowMessageBox(text, caption, icon, BoxOwner::Dialog);
}

void CLoaderDlg::ClearIdentity() {
    m_strDevice.clear();
    m_strVersion.clear();
    UpdateData(false);
}

void CLoaderDlg::ShowIdentity(const std::optional<BootloaderIdentity>& identity) {
    UpdateIdentityLabels(identity, m_strDevice, m_strVersion);
    UpdateData(false);
}

// The bar and the label follow the pages; a run that ends before the first page leaves the
// label as it was.
void CLoaderDlg::ShowProgress(const UploadProgress& progress) {
    switch (progress.stage) {
        case UploadStage::Starting:
            m_view.SetProgressPos(IDC_PROGRESS, 0);
            return;
        case UploadStage::Ready:
            return;
        case UploadStage::Sending:
            m_view.SetProgressPos(IDC_PROGRESS, progress.percent);
            m_strPercent = PercentText(progress.percent);
            break;
        case UploadStage::Over:
            m_view.SetProgressPos(IDC_PROGRESS, 0);
            m_strPercent.clear();
            break;
    }
    UpdateData(false);
}
