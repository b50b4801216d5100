// SPDX-License-Identifier: MIT
#pragma once
// An up-down control: two arrows that step a position within a range and write it into a
// buddy edit as a decimal number. Each step starts from the number the buddy shows, so a
// typed value is where the arrows go on from. With wrapping, stepping past one end of the
// range lands on the other.

#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDownControl : public QWidget {
    Q_OBJECT

public:
    explicit UpDownControl(QWidget* parent = nullptr);

    // The edit it writes into; with arrow keys, Up and Down in the edit step as the arrows do.
    void SetBuddy(QLineEdit* buddy, bool arrowKeys);
    QLineEdit* Buddy() const { return m_buddy; }

    void SetWrap(bool wrap) { m_wrap = wrap; }
    void SetRange(int lower, int upper);

    // Kept within the range; the buddy shows it when its text differs.
    void SetPos(int position);
    int Pos() const;

    // What a click on the up (+1) or down (-1) arrow does.
    void Step(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    QLineEdit* m_buddy = nullptr;
    bool m_wrap = false;
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
};
