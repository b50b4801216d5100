// SPDX-License-Identifier: MIT
#include "app/qt_loader_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "app/about_dlg.h"
#include "app/drop_down_list.h"
#include "app/icon_resources.h"
#include "app/qt_debug_info_dlg.h"
#include "app/qt_text.h"
#include "app/up_down_control.h"
#include "dialog/resource_ids.h"
#include "dialog/resources.h"

QtLoaderDlg::QtLoaderDlg(DialogPrompts& prompts, QWidget* parent)
    : QDialog(parent), QtDialogView(*this, prompts), m_model(*this) {}

void QtLoaderDlg::Create() {
    if (m_bCreated) {
        return;
    }
    m_bCreated = true;
    m_controls = BuildDialog(kLoaderDialogTemplate, *this);
    BindControls();
    // The window manager owns the real window menu, so a right click in the dialog opens this
    // one: Close, and whatever the model appends.
    m_systemMenu = new QMenu(this);
    QAction* close = m_systemMenu->addAction(tr("&Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    ConnectControls();
    if (m_model.OnInitDialog() && m_controls.FirstTabStop() != nullptr) {
        m_controls.FirstTabStop()->setFocus();
    }
}

int QtLoaderDlg::DoModal() {
    Create();
    return exec();
}

// The lamps take their placeholders' places.
void QtLoaderDlg::BindControls() {
    m_spinAddress = m_controls.ItemAs<UpDownControl>(IDC_SPIN_ADDRESS);
    BindLamp(IDC_LAMP_BIN, m_lampBin);
    m_comboBaud = m_controls.ItemAs<QComboBox>(IDC_COMBO_BAUD);
    BindLamp(IDC_LAMP_HEX, m_lampHex);
    m_btnDump = m_controls.ItemAs<QPushButton>(IDC_INFO_DUMP);
    BindLamp(IDC_LAMP_ENCRYPT, m_lampEncrypt);
    BindLamp(IDC_LAMP_RX, m_lampRx);
    BindLamp(IDC_LAMP_TX, m_lampTx);
    m_progress = m_controls.ItemAs<QProgressBar>(IDC_PROGRESS);
    m_comboPort = m_controls.ItemAs<QComboBox>(IDC_COMBO_PORT);
}

void QtLoaderDlg::BindLamp(int id, CIndicatorLamp& lamp) {
    if (QWidget* placeholder = m_controls.Item(id)) {
        lamp.Attach(this, placeholder->geometry());
        m_controls.Replace(id, &lamp);
    }
}

void QtLoaderDlg::ConnectControls() {
    const struct {
        int id;
        void (CLoaderDlg::*handler)();
    } clicks[] = {
        {IDC_BROWSE, &CLoaderDlg::OnBrowse},
        {IDC_START_UPLOAD, &CLoaderDlg::OnStartUpload},
        {IDC_CHECK_TARGET, &CLoaderDlg::CheckTarget},
        {IDC_INFO_DUMP, &CLoaderDlg::OnInfoDump},
    };
    for (const auto& click : clicks) {
        if (auto* button = m_controls.ItemAs<QPushButton>(click.id)) {
            connect(button, &QPushButton::clicked, this,
                    [this, handler = click.handler] { (m_model.*handler)(); });
        }
    }
    if (auto* exit = m_controls.ItemAs<QPushButton>(IDCANCEL)) {
        connect(exit, &QPushButton::clicked, this, &QtLoaderDlg::reject);
    }
    if (auto* address = m_controls.ItemAs<QLineEdit>(IDC_ADDRESS)) {
        connect(address, &QLineEdit::textChanged, this, [this] { m_model.OnAddressChange(); });
    }
    connect(&m_lampEncrypt, &CIndicatorLamp::clicked, this,
            [this] { m_model.OnEncryptionLampClick(); });
    if (auto* ports = dynamic_cast<DropDownList*>(m_comboPort)) {
        ports->OnDropDown([this] { m_model.OnPortListDropDown(); });
    }
}

void QtLoaderDlg::accept() {
    m_model.OnOK();
}

void QtLoaderDlg::reject() {
    m_model.OnCancel();
}

void QtLoaderDlg::paintEvent(QPaintEvent* event) {
    m_model.OnPaint();
    QDialog::paintEvent(event);
}

// Enter on a push button presses it; anywhere else it is the OK action, as no button of
// the template is the default. F1 is help.
void QtLoaderDlg::keyPressEvent(QKeyEvent* event) {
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
        m_model.OnHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The menu's own event loop would hold the running operation for as long as it is open.
void QtLoaderDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_model.OperationRunning()) {
        m_systemMenu->exec(event->globalPos());
    }
}

CIndicatorLamp* QtLoaderDlg::Lamp(int id) const {
    return qobject_cast<CIndicatorLamp*>(GetDlgItem(id));
}

QComboBox* QtLoaderDlg::Combo(int id) const {
    return m_controls.ItemAs<QComboBox>(id);
}

int QtLoaderDlg::GetCurSel(int id) const {
    const QComboBox* combo = Combo(id);
    return combo != nullptr ? combo->currentIndex() : -1;
}

void QtLoaderDlg::SetCurSel(int id, int index) {
    if (QComboBox* combo = Combo(id)) {
        combo->setCurrentIndex(index);
    }
}

std::string QtLoaderDlg::GetLBText(int id, int index) const {
    const QComboBox* combo = Combo(id);
    return combo != nullptr ? StdText(combo->itemText(index)) : "";
}

void QtLoaderDlg::SetListItems(int id, const std::vector<std::string>& items) {
    if (auto* list = dynamic_cast<DropDownList*>(Combo(id))) {
        std::vector<QString> texts;
        for (const std::string& item : items) {
            texts.push_back(QtText(item));
        }
        list->SetItems(texts);
    }
}

void QtLoaderDlg::SetUpDownPos(int id, int position) {
    if (auto* upDown = m_controls.ItemAs<UpDownControl>(id)) {
        upDown->SetPos(position);
    }
}

void QtLoaderDlg::SetUpDownRange(int id, int lower, int upper) {
    if (auto* upDown = m_controls.ItemAs<UpDownControl>(id)) {
        upDown->SetRange(lower, upper);
    }
}

void QtLoaderDlg::SetLamp(int id, int row, int state, int offset) {
    if (CIndicatorLamp* lamp = Lamp(id)) {
        lamp->SetLamp(row, state, offset);
    }
}

void QtLoaderDlg::FlashLamp(int id, unsigned milliseconds) {
    if (CIndicatorLamp* lamp = Lamp(id)) {
        lamp->Flash(milliseconds);
    }
}

void QtLoaderDlg::SetTitle(const std::string& title) {
    setWindowTitle(QtText(title));
}

void QtLoaderDlg::SetIcon(int iconId) {
    setWindowIcon(LoadIcon(iconId));
}

bool QtLoaderDlg::HasSystemMenu() const {
    return m_systemMenu != nullptr;
}

void QtLoaderDlg::AppendSystemMenuSeparator() {
    m_systemMenu->addSeparator();
}

void QtLoaderDlg::AppendSystemMenuItem(unsigned commandId, const std::string& text) {
    m_systemMenu->addAction(QtText(text), this,
                            [this, commandId] { m_model.OnSysCommand(commandId); });
}

std::optional<std::string> QtLoaderDlg::OpenFile(const OpenFileRequest& request) {
    return m_prompts.OpenFile(this, request);
}

void QtLoaderDlg::RunAboutBox() {
    CAboutDlg about(this);
    about.DoModal();
}

void QtLoaderDlg::RunDebugInfoDialog(const std::string& portName) {
    QtDebugInfoDlg download(m_prompts, this);
    download.Model().SetPortName(portName);
    download.DoModal();
}

// Disabled widgets drop their clicks; the close box and Esc go to reject(), so to the model.
void QtLoaderDlg::ProcessPendingInput() {
    QApplication::processEvents();
}
