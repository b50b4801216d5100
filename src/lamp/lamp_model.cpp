// SPDX-License-Identifier: MIT
#include "lamp/lamp_model.h"

void LampModel::SetLamp(int row, int state, int offset) {
    m_nRow = row;
    m_nState = state;
    m_nOffset = offset;
    Redraw();
}

void LampModel::Flash(unsigned milliseconds) {
    if (m_bFlashing) {
        StopFlashTimer();
    }
    m_bFlashing = true;
    SetLamp(m_nRow, LampLit, m_nOffset);
    StartFlashTimer(milliseconds);
}

void LampModel::OnFlashTimer() {
    SetLamp(m_nRow, LampDark, m_nOffset);
    StopFlashTimer();
    m_bFlashing = false;
}
