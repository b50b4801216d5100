#pragma once
// The dialogs' boxes answered by a test: each box is recorded, and a test may look at the
// screen while a box would be up.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/dialog_prompts.h"

struct ShownBox {
    bool owned = false;  // had an owner window
    QPointer<QWidget> owner;
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::Information;
};

class ScriptedPrompts : public DialogPrompts {
public:
    void MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                    MessageIcon icon) override;

    std::vector<ShownBox> boxes;
    // Runs while the box is up, before the call returns to the dialog.
    std::function<void(const ShownBox&)> whileShown;
};
