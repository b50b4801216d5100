// SPDX-License-Identifier: MIT
// The main dialog's window rules: start-up, the data exchange, the address entry, the port
// list, Browse and the image type, and how the dialog ends. The commands that talk to the
// target are in loader_dlg_operations.cpp.
#include "dialog/loader_dlg.h"

#include <cstdio>
#include <string>

#include "dialog/address_text.h"
#include "dialog/link_choice.h"
#include "dialog/resource_ids.h"
#include "dialog/resources.h"
#include "lamp/lamp_codes.h"
#include "ops/image_type.h"

namespace {

constexpr unsigned kSystemCommandMask = 0xFFF0;
constexpr char kAddressRangeMessage[] = "Please enter an integer between 0 and 255.";
constexpr char kOpenFileTitle[] = "Open File";
constexpr char kOpenFileFilter[] =
    "All Files (*.*)|*.*|Hex Files (*.hex)|*.hex|Binary Files(*.bin)|*.bin||";

}  // namespace

CLoaderDlg::CLoaderDlg(LoaderView& view) : m_view(view), m_link(m_port) {
    ConnectLink();
}

void CLoaderDlg::ConnectLink() {
    m_link.OnTxActivity = [this] { m_view.FlashLamp(IDC_LAMP_TX, kActivityFlashMs); };
    m_link.OnRxActivity = [this] { m_view.FlashLamp(IDC_LAMP_RX, kActivityFlashMs); };
    // A stop asked for between pages also ends a sequence of tries at its next frame.
    m_link.OnQueryStop = [this] { return m_stopAsked; };
    m_port.SetStopQuery([this] { return m_stopAsked; });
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
    ShowImageLamp(IDC_LAMP_ENCRYPT);
    ShowImageLamp(IDC_LAMP_HEX);
    ShowImageLamp(IDC_LAMP_BIN);
    m_view.SetUpDownPos(IDC_SPIN_ADDRESS, 0);
    m_view.SetUpDownRange(IDC_SPIN_ADDRESS, 0, kAddressMaximum);
    return true;
}

void CLoaderDlg::OnPaint() {
    m_view.SetTitle(kTitle);
}

// The low four bits of a system command are the platform's own, so 16 to 31 all mean About.
// While an operation runs, no box of the dialog's own comes up between its exchanges.
bool CLoaderDlg::OnSysCommand(unsigned commandId) {
    if ((commandId & kSystemCommandMask) != IDM_ABOUTBOX) {
        return false;
    }
    if (!OperationRunning()) {
        m_view.RunAboutBox();
    }
    return true;
}

void CLoaderDlg::OnHelp() {
    if (!OperationRunning()) {
        m_view.RunAboutBox();
    }
}

// The status lamps are all square.
void CLoaderDlg::SetStatusLamp(int id, int row, int state) {
    m_view.SetLamp(id, row, state, LampCodes::LampSquare);
}

// The data exchange: the texts bound to controls 1002, 1004, 1005 and 1016, and the address
// of 1018.
bool CLoaderDlg::UpdateData(bool saveAndValidate) {
    if (!saveAndValidate) {
        LoadTexts();
        return true;
    }
    return SaveTexts();
}

void CLoaderDlg::LoadTexts() {
    SetItemTextIfDiffers(m_view, IDC_PATH, m_strPath);
    SetItemTextIfDiffers(m_view, IDC_VERSION, m_strVersion);
    SetItemTextIfDiffers(m_view, IDC_DEVICE, m_strDevice);
    SetItemTextIfDiffers(m_view, IDC_PERCENT, m_strPercent);
    SetItemTextIfDiffers(m_view, IDC_ADDRESS, std::to_string(m_nAddress));
}

bool CLoaderDlg::SaveTexts() {
    m_strPath = m_view.GetItemText(IDC_PATH);
    m_strVersion = m_view.GetItemText(IDC_VERSION);
    m_strDevice = m_view.GetItemText(IDC_DEVICE);
    m_strPercent = m_view.GetItemText(IDC_PERCENT);
    const std::optional<uint8_t> address = ParseAddress(m_view.GetItemText(IDC_ADDRESS));
    if (!address) {
        m_view.ShowMessageBox(kAddressRangeMessage, kTitle, MessageIcon::Warning, BoxOwner::Dialog);
        m_view.FocusItem(IDC_ADDRESS);
        return false;
    }
    m_nAddress = *address;
    return true;
}

// A change that would take the edit past 255 (a keystroke, a paste) is undone, whatever the
// toolkit lets through; writing the text back is itself a change, which lands here again.
void CLoaderDlg::OnAddressChange() {
    const std::string text = m_view.GetItemText(IDC_ADDRESS);
    if (!IsAddressText(text)) {
        m_view.SetItemText(IDC_ADDRESS, m_strAddressShown);
        return;
    }
    m_strAddressShown = text;
    m_nAddress = AddressFromText(text);
}

void CLoaderDlg::OnPortListDropDown() {
    if (!OperationRunning()) {
        FillPortList();
    }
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

// File selection: Browse chooses the firmware file and, by its extension, how the upload will
// send it; three lamps show the choice. The encryption lamp is lit first for every extension
// but "bin", and each lamp draws at once, so for a HEX file it shows lit for a moment before it
// turns grey again.
void CLoaderDlg::OnBrowse() {
    if (OperationRunning()) {
        return;
    }
    const std::optional<std::string> chosen =
        m_view.OpenFile({kOpenFileTitle, ParseFileFilter(kOpenFileFilter)});
    if (chosen) {
        m_strPath = *chosen;
        UpdateData(false);
        m_image = ImageChoiceForPath(m_strPath);
        m_imageChosen = true;
        SetStatusLamp(
            IDC_LAMP_ENCRYPT, LampCodes::LampRowYellow,
            m_image.convertHex || m_image.encrypted ? LampCodes::LampLit : LampCodes::LampGrey);
        ShowImageLamp(IDC_LAMP_HEX);
        ShowImageLamp(IDC_LAMP_BIN);
        if (m_image.convertHex) {
            ShowImageLamp(IDC_LAMP_ENCRYPT);
        }
    }
    m_view.EnableItem(IDC_START_UPLOAD, !m_strPath.empty());
}

void CLoaderDlg::ShowImageLamp(int id) {
    if (id == IDC_LAMP_ENCRYPT) {
        SetStatusLamp(id, LampCodes::LampRowYellow,
                      m_image.encrypted ? LampCodes::LampLit : LampCodes::LampGrey);
        return;
    }
    const bool lit = id == IDC_LAMP_HEX ? m_image.convertHex : m_imageChosen && !m_image.convertHex;
    SetStatusLamp(id, LampCodes::LampRowBlue, lit ? LampCodes::LampLit : LampCodes::LampGrey);
}

// The lamp is hidden and nothing shows it, so no user reaches this toggle; it stays wired.
void CLoaderDlg::OnEncryptionLampClick() {
    if (OperationRunning()) {
        return;
    }
    m_image.encrypted = !m_image.encrypted;
    ShowImageLamp(IDC_LAMP_ENCRYPT);
}

// How the dialog ends: Exit cleans up, the OK action only checks the address. A missing or
// undeletable page image is no reason to keep the user from leaving.
void CLoaderDlg::OnCancel() {
    if (OperationRunning()) {
        m_stopAsked = true;
        return;
    }
    std::remove(kPageImageFile);
    m_port.Close();
    m_view.EndDialog(IDCANCEL);
}

// Leaves the page image on disk and the port as it is.
void CLoaderDlg::OnOK() {
    if (!OperationRunning() && UpdateData(true)) {
        m_view.EndDialog(IDOK);
    }
}
