// SPDX-License-Identifier: MIT
#include "lamp/indicator_lamp.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <climits>

#include "lamp/lamp_compositor.h"
#include "lamp/lamp_strip.h"

CIndicatorLamp::CIndicatorLamp(QWidget* parent)
    : QWidget(parent), m_bmpLamps(&lamp::StripPixels()) {}

void CIndicatorLamp::Attach(QWidget* parent, const QRect& geometry) {
    setParent(parent);
    setGeometry(geometry);
    if (parent != nullptr) {
        show();
    }
}

void CIndicatorLamp::StartFlashTimer(unsigned milliseconds) {
    const int period = static_cast<int>(std::min<unsigned>(milliseconds, INT_MAX));
    m_flashTimer.start(period, Qt::PreciseTimer, this);
}

void CIndicatorLamp::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_flashTimer.timerId()) {
        OnFlashTimer();
    }
    QWidget::timerEvent(event);
}

void CIndicatorLamp::paintEvent(QPaintEvent*) {
    // The cell goes onto a transparent layer of the client's size, so the compositor's
    // centring and clipping decide the pixels and the painter only lays them over the parent.
    PixelImage layer(width(), height(), kTransparent);
    lamp::DrawLamp(layer, {0, 0, layer.width, layer.height}, *m_bmpLamps, CurrentCell());
    const QImage image(reinterpret_cast<const uchar*>(layer.pixels.data()), layer.width,
                       layer.height, layer.width * static_cast<int>(sizeof(uint32_t)),
                       QImage::Format_ARGB32_Premultiplied);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void CIndicatorLamp::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QWidget::mouseReleaseEvent(event);
}
