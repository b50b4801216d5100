// SPDX-License-Identifier: MIT
#pragma once
// CIndicatorLamp: a 16 x 16 lamp picture out of the lamp strip, drawn over whatever its parent
// shows beneath it (magenta pixels of the strip are transparent). It paints itself at once
// when set, even inside a handler that blocks the event loop, and flashes on one timer.
// It erases nothing: it keeps Qt's defaults (no autoFillBackground, no WA_OpaquePaintEvent),
// so the parent's pixels lie beneath every paint.

#include <QBasicTimer>
#include <QWidget>

#include "lamp/lamp_model.h"
#include "lamp/pixel_image.h"

class CIndicatorLamp : public QWidget, public LampModel {
    Q_OBJECT

public:
    // A dark red round lamp.
    explicit CIndicatorLamp(QWidget* parent = nullptr);

    // Takes the place of a dialog template's placeholder: becomes a child of `parent` with
    // that geometry and shows with it. Hide it afterwards for a hidden control.
    void Attach(QWidget* parent, const QRect& geometry);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // repaint(), not update(): the owners set lamps inside handlers that block the event loop.
    void Redraw() override { repaint(); }
    void StartFlashTimer(unsigned milliseconds) override;
    void StopFlashTimer() override { m_flashTimer.stop(); }

    const PixelImage* m_bmpLamps;  // shared, read-only
    QBasicTimer m_flashTimer;
};
