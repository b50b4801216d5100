// SPDX-License-Identifier: MIT
#include "dialog/loader_dlg.h"

#include "dialog/address_text.h"
#include "dialog/link_choice.h"
#include "dialog/resource_ids.h"
#include "dialog/resources.h"
#include "lamp/lamp_codes.h"

namespace {

constexpr unsigned kSystemCommandMask = 0xFFF0;

}  // namespace

CLoaderDlg::CLoaderDlg(LoaderView& view) : m_link(m_port), m_view(view) {
    ConnectLink();
}

void CLoaderDlg::ConnectLink() {
    m_link.OnTxActivity = [this] { m_view.FlashLamp(IDC_LAMP_TX, kActivityFlashMs); };
    m_link.OnRxActivity = [this] { m_view.FlashLamp(IDC_LAMP_RX, kActivityFlashMs); };
    m_link.OnQueryEncryption = [this] {
        return m_view.LampState(IDC_LAMP_ENCRYPT) == LampCodes::LampLit;
    };
    m_port.SetMessageSink(
        [this](const std::string& text, const std::string& caption, MessageIcon icon) {
            m_view.ShowMessageBox(text, caption, icon, BoxOwner::None);
        });
}

// The Rx lamp keeps the lamp defaults: a dark red round lamp.
bool CLoaderDlg::OnInitDialog() {
    UpdateData(false);
    if (m_view.HasSystemMenu()) {
        const std::string aboutText = LoadResourceString(IDS_ABOUTBOX);
        if (!aboutText.empty()) {
            m_view.AppendSystemMenuSeparator();
            m_view.AppendSystemMenuItem(IDM_ABOUTBOX, aboutText);
        }
    }
    m_view.SetIcon(IDR_MAINFRAME);
    FillPortList();
    m_view.SetCurSel(IDC_COMBO_PORT, 0);
    m_view.SetCurSel(IDC_COMBO_BAUD, 0);
    m_view.SetLamp(IDC_LAMP_TX, LampCodes::LampRowGreen, LampCodes::LampDark, LampCodes::LampRound);
    SetStatusLamp(IDC_LAMP_ENCRYPT, LampCodes::LampRowYellow, LampCodes::LampGrey);
    SetStatusLamp(IDC_LAMP_HEX, LampCodes::LampRowBlue, LampCodes::LampGrey);
    SetStatusLamp(IDC_LAMP_BIN, LampCodes::LampRowBlue, LampCodes::LampGrey);
    m_view.SetUpDownPos(IDC_SPIN_ADDRESS, 0);
    m_view.SetUpDownRange(IDC_SPIN_ADDRESS, 0, kAddressMaximum);
    return true;
}

void CLoaderDlg::OnPaint() {
    m_view.SetTitle(kTitle);
}

// The low four bits of a system command are the platform's own, so 16 to 31 all mean About.
bool CLoaderDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & kSystemCommandMask) != IDM_ABOUTBOX) {
        return false;
    }
    m_view.RunAboutBox();
    return true;
}

void CLoaderDlg::OnHelp() {
    m_view.RunAboutBox();
}

// The status lamps are all square.
void CLoaderDlg::SetStatusLamp(int id, int row, int state) {
    m_view.SetLamp(id, row, state, LampCodes::LampSquare);
}

void CLoaderDlg::OnPortListDropDown() {
    FillPortList();
}

// The list is rewritten only when it changed, with the chosen entry still chosen.
void CLoaderDlg::FillPortList() {
    const int chosenIndex = m_view.GetCurSel(IDC_COMBO_PORT);
    const bool chosen = chosenIndex >= 0 && chosenIndex < static_cast<int>(m_portChoices.size());
    const PortChoice previous =
        chosen ? m_portChoices[static_cast<size_t>(chosenIndex)] : PortChoice{};
    std::vector<PortChoice> fresh =
        KeepChosen(PortChoices(m_listPorts()), chosen ? &previous : nullptr);
    if (fresh == m_portChoices) {
        return;
    }
    m_portChoices = std::move(fresh);
    std::vector<std::string> texts;
    for (const PortChoice& choice : m_portChoices) {
        texts.push_back(choice.text);
    }
    m_view.SetListItems(IDC_COMBO_PORT, texts);
    m_view.SetCurSel(IDC_COMBO_PORT, chosen ? IndexOfPort(m_portChoices, previous.portName) : -1);
}

// With no entry chosen, the index rule of the template's four (-1 gives com256, as it did).
std::string CLoaderDlg::ChosenPortName() const {
    const int index = m_view.GetCurSel(IDC_COMBO_PORT);
    if (index >= 0 && index < static_cast<int>(m_portChoices.size())) {
        return m_portChoices[static_cast<size_t>(index)].portName;
    }
    return PortNameFromIndex(index);
}
