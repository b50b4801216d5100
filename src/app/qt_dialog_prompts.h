// SPDX-License-Identifier: MIT
#pragma once
// The platform's boxes: QMessageBox and Qt's own file dialog.

#include "app/dialog_prompts.h"

class QtDialogPrompts : public DialogPrompts {
public:
    void MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                    MessageIcon icon) override;
    std::optional<std::string> OpenFile(QWidget* owner, const OpenFileRequest& request) override;
};
