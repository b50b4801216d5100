// SPDX-License-Identifier: MIT
#pragma once
// What a lamp control is, whatever its toolkit: the three numbers of its picture, and the
// flash that shows it bright now and dark again when its one timer fires. A toolkit's control
// derives from it and answers the three hooks with its own window calls; the rules stay here.

#include "lamp/lamp_codes.h"
#include "lamp/lamp_strip.h"

class LampModel : public LampCodes {
public:
    virtual ~LampModel() = default;

    // Stores the picture and has it drawn now, without waiting for the event loop.
    void SetLamp(int row, int state, int offset);
    // Bright now, dark `milliseconds` after the latest call: a flash while one runs starts its
    // period again.
    void Flash(unsigned milliseconds);
    // The flash timer fired: dark, and the timer ends. A lamp set meanwhile still goes dark.
    void OnFlashTimer();

    lamp::Cell CurrentCell() const { return lamp::CellOf(m_nRow, m_nState, m_nOffset); }

    // The owners read m_nState as the value of the setting the lamp shows. A new lamp is a
    // dark red round one.
    int m_nRow = LampRowRed;
    int m_nState = LampDark;
    int m_nOffset = LampRound;
    bool m_bFlashing = false;

protected:
    // Draws the stored picture before returning.
    virtual void Redraw() = 0;
    virtual void StartFlashTimer(unsigned milliseconds) = 0;
    virtual void StopFlashTimer() = 0;
};
