#pragma once
// The platform's boxes: QMessageBox.

#include "app/dialog_prompts.h"

class QtDialogPrompts : public DialogPrompts {
public:
    void MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                    MessageIcon icon) override;
};
