// SPDX-License-Identifier: MIT
#pragma once
// A combo box whose list is chosen from, never typed into: a drop-down list of a template.
// Its owner may refill it just before the list drops down, and its open list is as wide as
// its longest item, however narrow the closed box is.

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

class DropDownList : public QComboBox {
public:
    explicit DropDownList(QWidget* parent = nullptr);

    // Runs each time the list is about to drop down, before it shows its items.
    void OnDropDown(std::function<void()> handler) { m_onDropDown = std::move(handler); }

    // The items in this order, unsorted, with nothing chosen.
    void SetItems(const std::vector<QString>& items);

    void showPopup() override;

private:
    void FitListWidth();

    std::function<void()> m_onDropDown;
};
