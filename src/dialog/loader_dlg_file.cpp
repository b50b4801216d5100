// SPDX-License-Identifier: MIT
// File selection: Browse chooses the firmware file, and three lamps show and hold how the
// upload will send it.
#include "dialog/loader_dlg.h"
#include "dialog/resource_ids.h"
#include "lamp/lamp_codes.h"
#include "ops/image_type.h"

namespace {

constexpr char kOpenFileTitle[] = "Open File";
constexpr char kOpenFileFilter[] =
    "All Files (*.*)|*.*|Hex Files (*.hex)|*.hex|Binary Files(*.bin)|*.bin||";

}  // namespace

// The encryption lamp is lit first for every extension but "bin", and each lamp draws at once,
// so for a HEX file it shows lit for a moment before it turns grey again.
void CLoaderDlg::OnBrowse() {
    const std::optional<std::string> chosen =
        m_view.OpenFile({kOpenFileTitle, ParseFileFilter(kOpenFileFilter)});
    if (chosen) {
        m_strPath = *chosen;
        UpdateData(false);
        const ImageChoice choice = ImageChoiceForPath(m_strPath);
        SetStatusLamp(
            IDC_LAMP_ENCRYPT, LampCodes::LampRowYellow,
            choice.convertHex || choice.encrypted ? LampCodes::LampLit : LampCodes::LampGrey);
        if (choice.convertHex) {
            SetStatusLamp(IDC_LAMP_HEX, LampCodes::LampRowBlue, LampCodes::LampLit);
            SetStatusLamp(IDC_LAMP_BIN, LampCodes::LampRowBlue, LampCodes::LampGrey);
            SetStatusLamp(IDC_LAMP_ENCRYPT, LampCodes::LampRowYellow, LampCodes::LampGrey);
        } else {
            SetStatusLamp(IDC_LAMP_HEX, LampCodes::LampRowBlue, LampCodes::LampGrey);
            SetStatusLamp(IDC_LAMP_BIN, LampCodes::LampRowBlue, LampCodes::LampLit);
        }
    }
    m_view.EnableItem(IDC_START_UPLOAD, !m_strPath.empty());
}

// The lamp is hidden and nothing shows it, so no user reaches this toggle; it stays wired.
void CLoaderDlg::OnEncryptionLampClick() {
    const bool lit = m_view.LampState(IDC_LAMP_ENCRYPT) == LampCodes::LampLit;
    SetStatusLamp(IDC_LAMP_ENCRYPT, LampCodes::LampRowYellow,
                  lit ? LampCodes::LampGrey : LampCodes::LampLit);
}
