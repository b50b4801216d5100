#include "app/debug_info_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "app/resource_ids.h"
#include "app/resources.h"
#include "app/window_text.h"

CDebugInfoDlg::CDebugInfoDlg(DialogPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_session(m_port, *this) {
    // The port's own boxes belong to no window.
    m_port.SetMessageSink(
        [this](const std::string& text, const std::string& caption, MessageIcon icon) {
            m_prompts.MessageBox(nullptr, text, caption, icon);
        });
}

void CDebugInfoDlg::Create() {
    if (m_bCreated) {
        return;
    }
    m_bCreated = true;
    m_controls = BuildDialog(kDebugInfoTemplate, *this);
    if (auto* start = m_controls.ItemAs<QPushButton>(IDC_DEBUG_START)) {
        connect(start, &QPushButton::clicked, this, &CDebugInfoDlg::OnStart);
    }
    if (auto* exit = m_controls.ItemAs<QPushButton>(IDOK)) {
        connect(exit, &QPushButton::clicked, this, &CDebugInfoDlg::accept);
    }
    if (OnInitDialog() && m_controls.FirstTabStop() != nullptr) {
        m_controls.FirstTabStop()->setFocus();
    }
}

int CDebugInfoDlg::DoModal() {
    Create();
    return exec();
}

bool CDebugInfoDlg::UpdateData(bool saveAndValidate) {
    if (m_progress == nullptr) {
        m_progress = m_controls.ItemAs<QProgressBar>(IDC_DEBUG_PROGRESS);
    }
    QWidget* status = GetDlgItem(IDC_DEBUG_STATUS);
    if (saveAndValidate) {
        m_strStatus = WindowText(status).toStdString();
    } else {
        SetWindowTextIfDiffers(status, QString::fromStdString(m_strStatus));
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

void CDebugInfoDlg::accept() {
    m_session.Close();
    UpdateData(true);
    QDialog::accept();
}

void CDebugInfoDlg::reject() {
    m_session.Close();
    QDialog::reject();
}

void CDebugInfoDlg::closeEvent(QCloseEvent* event) {
    m_session.Close();
    QDialog::closeEvent(event);
}

void CDebugInfoDlg::ShowStatus(const std::string& text) {
    m_strStatus = text;
    UpdateData(false);
}

// The bar takes no value past its end, so a block longer than it counts on leaves it full.
void CDebugInfoDlg::SetProgress(unsigned position) {
    const int maximum = m_progress->maximum();
    m_progress->setValue(
        static_cast<int>(std::min<unsigned>(position, static_cast<unsigned>(maximum))));
}

void CDebugInfoDlg::Beep() {
    QApplication::beep();
}

void CDebugInfoDlg::ShowMessage(const std::string& text, const std::string& caption,
                                MessageIcon icon) {
    m_prompts.MessageBox(this, text, caption, icon);
}
