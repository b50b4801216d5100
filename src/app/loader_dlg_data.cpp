// The dialog's data exchange: which control each member is bound to, and the address entry.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>

#include "app/loader_dlg.h"
#include "app/resource_ids.h"
#include "app/up_down_control.h"
#include "app/window_text.h"

namespace {

constexpr char kAddressRangeMessage[] = "Please enter an integer between 0 and 255.";
constexpr char kAddressRangeCaption[] = "Zentrik";

QString FromMember(const std::string& text) {
    return QString::fromStdString(text);
}

// An unsigned decimal number of at most 255 and nothing else; the empty text is none.
bool ParseAddress(const QString& text, uint8_t* address) {
    bool isNumber = false;
    const uint value = text.toUInt(&isNumber);
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                           [](QChar c) { return c.isDigit(); });
    if (!isNumber || !digitsOnly || value > kAddressMaximum) {
        return false;
    }
    *address = static_cast<uint8_t>(value);
    return true;
}

}  // namespace

bool CLoaderDlg::UpdateData(bool saveAndValidate) {
    BindControls();
    if (!saveAndValidate) {
        LoadTexts();
        return true;
    }
    return SaveTexts();
}

// Once only, as the controls' windows exist from then on; the lamps take their placeholders'
// places.
void CLoaderDlg::BindControls() {
    if (m_bControlsBound) {
        return;
    }
    m_bControlsBound = true;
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

void CLoaderDlg::BindLamp(int id, CIndicatorLamp& lamp) {
    if (QWidget* placeholder = m_controls.Item(id)) {
        lamp.Attach(this, placeholder->geometry());
        m_controls.Replace(id, &lamp);
    }
}

void CLoaderDlg::LoadTexts() {
    SetWindowTextIfDiffers(GetDlgItem(IDC_PATH), QFile::decodeName(m_strPath.c_str()));
    SetWindowTextIfDiffers(GetDlgItem(IDC_VERSION), FromMember(m_strVersion));
    SetWindowTextIfDiffers(GetDlgItem(IDC_DEVICE), FromMember(m_strDevice));
    SetWindowTextIfDiffers(GetDlgItem(IDC_PERCENT), FromMember(m_strPercent));
    SetWindowTextIfDiffers(GetDlgItem(IDC_ADDRESS), QString::number(m_nAddress));
}

bool CLoaderDlg::SaveTexts() {
    m_strPath = QFile::encodeName(WindowText(GetDlgItem(IDC_PATH))).toStdString();
    m_strVersion = WindowText(GetDlgItem(IDC_VERSION)).toStdString();
    m_strDevice = WindowText(GetDlgItem(IDC_DEVICE)).toStdString();
    m_strPercent = WindowText(GetDlgItem(IDC_PERCENT)).toStdString();
    QWidget* addressEdit = GetDlgItem(IDC_ADDRESS);
    if (!ParseAddress(WindowText(addressEdit), &m_nAddress)) {
        m_prompts.MessageBox(this, kAddressRangeMessage, kAddressRangeCaption,
                             MessageIcon::Warning);
        if (auto* edit = qobject_cast<QLineEdit*>(addressEdit)) {
            edit->setFocus();
            edit->selectAll();
        }
        return false;
    }
    return true;
}

// Every change of the edit, typed or written by the arrows or the data exchange: the C rule
// of atoi, kept to its low eight bits. The edit refuses anything past 255, so nothing is lost.
void CLoaderDlg::OnAddressChange() {
    const QString text = WindowText(GetDlgItem(IDC_ADDRESS));
    m_nAddress = static_cast<uint8_t>(std::atoi(text.toLatin1().constData()));
}
