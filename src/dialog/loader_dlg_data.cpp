// SPDX-License-Identifier: MIT
// The dialog's data exchange: the texts bound to controls 1002, 1004, 1005 and 1016, and the
// address of 1018.
#include <string>

#include "dialog/address_text.h"
#include "dialog/loader_dlg.h"
#include "dialog/resource_ids.h"

namespace {

constexpr char kAddressRangeMessage[] = "Please enter an integer between 0 and 255.";

}  // namespace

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
