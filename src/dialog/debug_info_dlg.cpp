// SPDX-License-Identifier: MIT
#include "dialog/debug_info_dlg.h"

#include "dialog/resource_ids.h"

CDebugInfoDlg::CDebugInfoDlg(DialogView& view) : m_view(view), m_session(m_port, *this) {}

bool CDebugInfoDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_strStatus = m_view.GetItemText(IDC_DEBUG_STATUS);
    } else {
        SetItemTextIfDiffers(m_view, IDC_DEBUG_STATUS, m_strStatus);
    }
    return true;
}

bool CDebugInfoDlg::OnInitDialog() {
    UpdateData(false);
    m_session.Open(m_strPortName);
    return true;
}

void CDebugInfoDlg::OnStart() {
    m_session.Start();
}

void CDebugInfoDlg::OnOK() {
    m_session.Close();
    UpdateData(true);
    m_view.EndDialog(IDOK);
}

void CDebugInfoDlg::OnCancel() {
    m_session.Close();
    m_view.EndDialog(IDCANCEL);
}

void CDebugInfoDlg::OnClose() {
    m_session.Close();
}

void CDebugInfoDlg::ShowStatus(DebugStatus status) {
    m_strStatus = DebugStatusText(status);
    UpdateData(false);
}

void CDebugInfoDlg::SetProgress(unsigned position) {
    m_view.SetProgressPos(IDC_DEBUG_PROGRESS, position);
}

void CDebugInfoDlg::Beep() {
    m_view.Beep(MessageIcon::Warning);
}

void CDebugInfoDlg::ShowMessage(const std::string& text, const std::string& caption,
                                MessageIcon icon) {
    m_view.ShowMessageBox(text, caption, icon, BoxOwner::Dialog);
}

// The boxes of a port that refused its settings have no owner window.
void CDebugInfoDlg::ShowPortMessage(const std::string& text, const std::string& caption,
                                    MessageIcon icon) {
    m_view.ShowMessageBox(text, caption, icon, BoxOwner::None);
}
