// SPDX-License-Identifier: MIT
// The user commands that talk to the target, and what they show through the view.
#include <cstdio>

#include "dialog/link_choice.h"
#include "dialog/loader_dlg.h"
#include "dialog/resource_ids.h"
#include "dialog/resources.h"
#include "ops/debug_download.h"
#include "ops/labels.h"
#include "ops/link_session.h"
#include "ops/messages.h"
#include "ops/target_check.h"
#include "ops/upload_image.h"

namespace {

constexpr char kCancelText[] = "Cancel";

// What cannot act while an operation runs: everything that would start another one, change
// what the running one uses, or end the dialog under it.
constexpr int kIdleOnlyControls[] = {IDC_COMBO_PORT, IDC_PATH,         IDC_BROWSE,
                                     IDC_ADDRESS,    IDC_SPIN_ADDRESS, IDC_CHECK_TARGET,
                                     IDC_INFO_DUMP,  IDC_COMBO_BAUD,   IDCANCEL};

std::string TemplateText(int id) {
    for (const ControlTemplate& control : kLoaderDialogTemplate.controls) {
        if (control.id == id) {
            return std::string(control.text);
        }
    }
    return "";
}

}  // namespace

// The handlers run on the thread that delivers the input, so a click that comes while the
// operation lets input through lands in a handler of this same dialog: each of them does
// nothing then, or asks the running operation to stop; none starts another one.
void CLoaderDlg::RunOperation(Operation kind, const std::function<void()>& operation) {
    // The hidden dump button takes no focus back.
    const int startedBy = kind == Operation::Upload  ? IDC_START_UPLOAD
                          : kind == Operation::Check ? IDC_CHECK_TARGET
                                                     : 0;
    m_running = kind;
    m_stopAsked = false;
    ShowOperationControls(kind, startedBy);
    operation();
    // Clicks that waited behind the last exchange find the controls still disabled.
    m_view.ProcessPendingInput();
    m_running = Operation::None;
    ShowOperationControls(Operation::None, startedBy);
}

// The focus goes to the Cancel button before the rest is disabled, so Esc and Space still
// reach the dialog; afterwards it goes back to the button that started the operation.
void CLoaderDlg::ShowOperationControls(Operation kind, int startedBy) {
    const bool idle = kind == Operation::None;
    if (kind == Operation::Upload) {
        m_view.SetItemText(IDC_START_UPLOAD, kCancelText);
        m_view.EnableItem(IDC_START_UPLOAD, true);
        m_view.FocusItem(IDC_START_UPLOAD);
    } else if (idle) {
        SetItemTextIfDiffers(m_view, IDC_START_UPLOAD, TemplateText(IDC_START_UPLOAD));
        m_view.EnableItem(IDC_START_UPLOAD, !m_strPath.empty());
    } else {
        m_view.EnableItem(IDC_START_UPLOAD, false);
    }
    for (const int id : kIdleOnlyControls) {
        m_view.EnableItem(id, idle);
    }
    if (idle && startedBy != 0 && (startedBy != IDC_START_UPLOAD || !m_strPath.empty())) {
        m_view.FocusItem(startedBy);
    }
}

bool CLoaderDlg::StopRequested() {
    m_view.ProcessPendingInput();
    return m_stopAsked;
}

LinkInputs CLoaderDlg::CurrentLinkInputs() const {
    const int baudIndex = m_view.GetCurSel(IDC_COMBO_BAUD);
    return {.portName = ChosenPortName(),
            .wakeBaud = WakeBaudFromText(m_view.GetLBText(IDC_COMBO_BAUD, baudIndex)),
            .address = m_nAddress,
            .encrypted = m_image.encrypted};
}

// The image choice Browse made decides whether the file is converted, and its encryption flag
// reaches the identify frame with the link inputs. The choice knows no ELF file, which would
// go out byte for byte: it is refused before anything is woken.
void CLoaderDlg::OnStartUpload() {
    if (m_running == Operation::Upload) {
        m_stopAsked = true;
        return;
    }
    if (OperationRunning()) {
        return;
    }
    if (IsElfFile(m_strPath)) {
        ShowBox(*this, messages::kFileOpenError,
                m_strPath +
                    ": an ELF file, which the dialog does not send: choose the HEX file "
                    "made from it (avr-objcopy -O ihex) or upload it with zentrik-cli");
        return;
    }
    const UploadRequest request{.link = CurrentLinkInputs(),
                                .path = m_strPath,
                                .convertHex = m_image.convertHex,
                                .imagePath = kPageImageFile,
                                .expectDevice = ""};
    RunOperation(Operation::Upload, [&] { UploadFirmware(request, m_port, m_link, *this); });
}

void CLoaderDlg::CheckTarget() {
    if (!OperationRunning()) {
        RunOperation(Operation::Check,
                     [this] { ::CheckTarget(CurrentLinkInputs(), m_port, m_link, *this); });
    }
}

// The main port is closed while the download dialog holds the line with a port of its own.
void CLoaderDlg::OnInfoDump() {
    if (OperationRunning()) {
        return;
    }
    RunOperation(Operation::Dump, [this] {
        DumpDebugInfo(CurrentLinkInputs(), m_port, m_link, *this,
                      [this](const std::string& port) { m_view.RunDebugInfoDialog(port); });
    });
}

void CLoaderDlg::ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
    m_view.ShowMessageBox(text, caption, icon, BoxOwner::Dialog);
}

// The boxes of a port that refused its settings have no owner window.
void CLoaderDlg::ShowPortMessage(const std::string& text, const std::string& caption,
                                 MessageIcon icon) {
    m_view.ShowMessageBox(text, caption, icon, BoxOwner::None);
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
            m_uploadStarted = std::chrono::steady_clock::now();
            m_uploadBytes = 0;
            m_view.SetProgressPos(IDC_PROGRESS, 0);
            return;
        case UploadStage::Ready:
            return;
        case UploadStage::Sending:
            m_uploadBytes = progress.bytesSent;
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

// Whether our bootloader's checksum confirmed the flash, or the bootloader had none to offer.
std::string CLoaderDlg::UploadOkDetail(const UploadOutcome& outcome) const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_uploadStarted).count();
    char sent[64];
    std::snprintf(sent, sizeof sent, "%llu bytes in %.1f s",
                  static_cast<unsigned long long>(m_uploadBytes), seconds);
    return std::string(outcome.verified
                           ? "Verified: the bootloader's checksum of the flash matches the image."
                           : "Not verified: this bootloader cannot check what it wrote.") +
           "\n" + sent;
}
