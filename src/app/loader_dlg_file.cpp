// File selection: Browse chooses the firmware file, and three lamps show and hold how the
// upload will send it.
#include <QPushButton>

#include "app/loader_dlg.h"
#include "app/resource_ids.h"
#include "ops/image_type.h"

namespace {

constexpr char kOpenFileTitle[] = "Open File";
constexpr char kOpenFileFilter[] =
    "All Files (*.*)|*.*|Hex Files (*.hex)|*.hex|Binary Files(*.bin)|*.bin||";

}  // namespace

// Each SetLamp paints at once, so for a HEX file the encryption lamp shows lit for a moment
// before it turns grey again.
void CLoaderDlg::OnBrowse() {
    const std::optional<std::string> chosen =
        m_prompts.OpenFile(this, {kOpenFileTitle, ParseFileFilter(kOpenFileFilter)});
    if (chosen) {
        m_strPath = *chosen;
        UpdateData(false);
        const std::string extension = GetFileExtension(m_strPath);
        m_lampEncrypt.SetLamp(
            CIndicatorLamp::LampRowYellow,
            extension == "bin" ? CIndicatorLamp::LampGrey : CIndicatorLamp::LampLit,
            CIndicatorLamp::LampSquare);
        if (extension == "hex") {
            m_lampHex.SetLamp(CIndicatorLamp::LampRowBlue, CIndicatorLamp::LampLit,
                              CIndicatorLamp::LampSquare);
            m_lampBin.SetLamp(CIndicatorLamp::LampRowBlue, CIndicatorLamp::LampGrey,
                              CIndicatorLamp::LampSquare);
            m_lampEncrypt.SetLamp(CIndicatorLamp::LampRowYellow, CIndicatorLamp::LampGrey,
                                  CIndicatorLamp::LampSquare);
        } else {
            m_lampHex.SetLamp(CIndicatorLamp::LampRowBlue, CIndicatorLamp::LampGrey,
                              CIndicatorLamp::LampSquare);
            m_lampBin.SetLamp(CIndicatorLamp::LampRowBlue, CIndicatorLamp::LampLit,
                              CIndicatorLamp::LampSquare);
        }
    }
    GetDlgItem(IDC_START_UPLOAD)->setEnabled(!m_strPath.empty());
}

// The lamp is hidden and nothing shows it, so no user reaches this toggle; it stays wired.
void CLoaderDlg::OnEncryptionLampClick() {
    const int state = m_lampEncrypt.m_nState == CIndicatorLamp::LampLit ? CIndicatorLamp::LampGrey
                                                                        : CIndicatorLamp::LampLit;
    m_lampEncrypt.SetLamp(CIndicatorLamp::LampRowYellow, state, CIndicatorLamp::LampSquare);
}
