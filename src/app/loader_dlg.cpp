#include "app/loader_dlg.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/about_dlg.h"
#include "app/digits_validator.h"
#include "app/resource_ids.h"
#include "app/resources.h"
#include "app/up_down_control.h"

namespace {

constexpr char kTitle[] = "Zentrik";
constexpr unsigned kSystemCommandMask = 0xFFF0;

}  // namespace

CLoaderDlg::CLoaderDlg(DialogPrompts& prompts, QWidget* parent)
    : QDialog(parent),
      m_link(m_port, m_strDevice, m_strVersion),
      m_hIcon(LoadIcon(IDR_MAINFRAME)),
      m_prompts(prompts) {
    ConnectLink();
}

void CLoaderDlg::ConnectLink() {
    m_link.OnTxActivity = [this] { m_lampTx.Flash(kActivityFlashMs); };
    m_link.OnRxActivity = [this] { m_lampRx.Flash(kActivityFlashMs); };
    m_link.OnQueryEncryption = [this] { return m_lampEncrypt.m_nState == CIndicatorLamp::LampLit; };
    m_link.OnTextsChanged = [this] { UpdateData(false); };
    // The port's own boxes belong to no window.
    m_port.SetMessageSink(
        [this](const std::string& text, const std::string& caption, MessageIcon icon) {
            m_prompts.MessageBox(nullptr, text, caption, icon);
        });
}

void CLoaderDlg::Create() {
    if (m_bCreated) {
        return;
    }
    m_bCreated = true;
    m_controls = BuildDialog(kLoaderDialogTemplate, *this);
    // The address shown is the address used: the edit refuses any number past 255.
    if (auto* address = m_controls.ItemAs<QLineEdit>(IDC_ADDRESS)) {
        address->setValidator(new DigitsValidator(kAddressMaximum, address));
    }
    ConnectControls();
    if (OnInitDialog() && m_controls.FirstTabStop() != nullptr) {
        m_controls.FirstTabStop()->setFocus();
    }
}

int CLoaderDlg::DoModal() {
    Create();
    return exec();
}

void CLoaderDlg::ConnectControls() {
    if (auto* exit = m_controls.ItemAs<QPushButton>(IDCANCEL)) {
        connect(exit, &QPushButton::clicked, this, &CLoaderDlg::reject);
    }
    if (auto* browse = m_controls.ItemAs<QPushButton>(IDC_BROWSE)) {
        connect(browse, &QPushButton::clicked, this, &CLoaderDlg::OnBrowse);
    }
    if (auto* upload = m_controls.ItemAs<QPushButton>(IDC_START_UPLOAD)) {
        connect(upload, &QPushButton::clicked, this, &CLoaderDlg::OnStartUpload);
    }
    if (auto* check = m_controls.ItemAs<QPushButton>(IDC_CHECK_TARGET)) {
        connect(check, &QPushButton::clicked, this, &CLoaderDlg::CheckTarget);
    }
    if (auto* dump = m_controls.ItemAs<QPushButton>(IDC_INFO_DUMP)) {
        connect(dump, &QPushButton::clicked, this, &CLoaderDlg::OnInfoDump);
    }
    if (auto* address = m_controls.ItemAs<QLineEdit>(IDC_ADDRESS)) {
        connect(address, &QLineEdit::textChanged, this, &CLoaderDlg::OnAddressChange);
    }
    connect(&m_lampEncrypt, &CIndicatorLamp::clicked, this, &CLoaderDlg::OnEncryptionLampClick);
}

bool CLoaderDlg::OnInitDialog() {
    UpdateData(false);
    BuildSystemMenu();
    setWindowIcon(m_hIcon);
    m_comboPort->setCurrentIndex(0);
    m_comboBaud->setCurrentIndex(0);
    m_lampTx.SetLamp(CIndicatorLamp::LampRowGreen, CIndicatorLamp::LampDark,
                     CIndicatorLamp::LampRound);
    m_lampEncrypt.SetLamp(CIndicatorLamp::LampRowYellow, CIndicatorLamp::LampGrey,
                          CIndicatorLamp::LampSquare);
    m_lampHex.SetLamp(CIndicatorLamp::LampRowBlue, CIndicatorLamp::LampGrey,
                      CIndicatorLamp::LampSquare);
    m_lampBin.SetLamp(CIndicatorLamp::LampRowBlue, CIndicatorLamp::LampGrey,
                      CIndicatorLamp::LampSquare);
    m_spinAddress->SetPos(0);
    m_spinAddress->SetRange(0, kAddressMaximum);
    return true;
}

// The window manager owns the real window menu, so a right click in the dialog opens this
// one: Close, and after a separator the About entry.
void CLoaderDlg::BuildSystemMenu() {
    m_systemMenu = new QMenu(this);
    QAction* close = m_systemMenu->addAction(tr("&Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    const std::string aboutText = LoadString(IDS_ABOUTBOX);
    if (!aboutText.empty()) {
        m_systemMenu->addSeparator();
        m_systemMenu->addAction(QString::fromStdString(aboutText), this,
                                [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
}

void CLoaderDlg::contextMenuEvent(QContextMenuEvent* event) {
    m_systemMenu->exec(event->globalPos());
}

void CLoaderDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & kSystemCommandMask) == IDM_ABOUTBOX) {
        ShowAboutBox();
    }
}

void CLoaderDlg::OnHelp() {
    ShowAboutBox();
}

void CLoaderDlg::ShowAboutBox() {
    CAboutDlg about(this);
    about.DoModal();
}

void CLoaderDlg::paintEvent(QPaintEvent* event) {
    setWindowTitle(kTitle);
    QDialog::paintEvent(event);
}

// Enter on a push button presses it; anywhere else it is the OK action, as no button of
// the template is the default. F1 is help.
void CLoaderDlg::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (button != nullptr && button->isEnabled()) {
            button->click();
        } else {
            accept();
        }
        return;
    }
    if (event->matches(QKeySequence::HelpContents)) {
        OnHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}
