// SPDX-License-Identifier: MIT
#pragma once
// CIndicatorLamp: a 16 x 16 lamp picture out of the lamp strip, drawn over whatever its parent
// shows beneath it (magenta pixels of the strip are transparent). It paints itself at once
// when set, even inside a handler that blocks the event loop, and flashes on one timer.
// It erases nothing: it keeps Qt's defaults (no autoFillBackground, no WA_OpaquePaintEvent),
// so the parent's pixels lie beneath every paint.

#include <QBasicTimer>
#include <QWidget>

#include "lamp/lamp_codes.h"
#include "lamp/pixel_image.h"

class CIndicatorLamp : public QWidget, public LampCodes {
    Q_OBJECT

public:
    // A dark red round lamp.
    explicit CIndicatorLamp(QWidget* parent = nullptr);

    // Takes the place of a dialog template's placeholder: becomes a child of `parent` with
    // that geometry and shows with it. Hide it afterwards for a hidden control.
    void Attach(QWidget* parent, const QRect& geometry);

    // Stores the picture and paints it now, without waiting for the event loop.
    void SetLamp(int row, int state, int offset);

    // Bright now, dark `milliseconds` after the latest call, once events are dispatched.
    void Flash(unsigned milliseconds);

    // The owners read m_nState as the value of the setting the lamp shows.
    int m_nRow = LampRowRed;
    int m_nState = LampDark;
    int m_nOffset = LampRound;
    bool m_bFlashing = false;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const PixelImage* m_bmpLamps;  // shared, read-only
    QBasicTimer m_flashTimer;
};
