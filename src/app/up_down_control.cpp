// SPDX-License-Identifier: MIT
#include "app/up_down_control.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    for (QToolButton* arrow : {m_up, m_down}) {
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownControl::SetBuddy(QLineEdit* buddy, bool arrowKeys) {
    if (m_buddy != nullptr) {
        m_buddy->removeEventFilter(this);
    }
    m_buddy = buddy;
    if (m_buddy != nullptr && arrowKeys) {
        m_buddy->installEventFilter(this);
    }
}

void UpDownControl::SetRange(int lower, int upper) {
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
}

void UpDownControl::SetPos(int position) {
    m_position = std::clamp(position, m_lower, m_upper);
    if (m_buddy == nullptr) {
        return;
    }
    const QString text = QString::number(m_position);
    if (m_buddy->text() != text) {
        m_buddy->setText(text);
    }
}

int UpDownControl::Pos() const {
    if (m_buddy != nullptr) {
        bool isNumber = false;
        const int shown = m_buddy->text().toInt(&isNumber);
        if (isNumber) {
            return std::clamp(shown, m_lower, m_upper);
        }
    }
    return m_position;
}

void UpDownControl::Step(int delta) {
    int next = Pos() + delta;
    if (next > m_upper) {
        next = m_wrap ? m_lower : m_upper;
    } else if (next < m_lower) {
        next = m_wrap ? m_upper : m_lower;
    }
    SetPos(next);
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDownControl::resizeEvent(QResizeEvent*) {
    const int upperHalf = height() / 2;
    m_up->setGeometry(0, 0, width(), upperHalf);
    m_down->setGeometry(0, upperHalf, width(), height() - upperHalf);
}
