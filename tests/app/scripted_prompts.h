// SPDX-License-Identifier: MIT
#pragma once
// The dialogs' boxes and Open dialogs answered by a test: each is recorded, an Open dialog
// returns the next queued answer (none left: the user cancels), and a test may look at the
// screen while a box would be up.

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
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
    std::optional<std::string> OpenFile(QWidget* owner, const OpenFileRequest& request) override;

    std::vector<ShownBox> boxes;
    std::vector<OpenFileRequest> openRequests;
    std::vector<QPointer<QWidget>> openOwners;
    // Chosen paths, or nullopt for a cancelled dialog, in the order the dialogs come up.
    std::deque<std::optional<std::string>> openAnswers;
    // Runs while the box is up, before the call returns to the dialog.
    std::function<void(const ShownBox&)> whileShown;
};
