// SPDX-License-Identifier: MIT
#include "app/drop_down_list.h"

#include <QAbstractItemView>
#include <QStyle>

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void DropDownList::SetItems(const std::vector<QString>& items) {
    clear();
    for (const QString& item : items) {
        addItem(item);
    }
    // Adding to an empty box chooses its first item; the owner chooses.
    setCurrentIndex(-1);
    FitListWidth();
}

void DropDownList::showPopup() {
    if (m_onDropDown) {
        m_onDropDown();
    }
    QComboBox::showPopup();
}

// The open list never gets narrower than the box; the scroll bar's room is kept so that a long
// list cuts off no text.
void DropDownList::FitListWidth() {
    QAbstractItemView* list = view();
    const int widest = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    list->setMinimumWidth(widest);
}
