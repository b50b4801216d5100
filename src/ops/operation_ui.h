#pragma once
// What an operation needs from whoever runs it: the dialog, the command line or a test.
// Operations block their caller; each call here must show its effect before it returns.

#include <string>

#include "link/message.h"

class OperationUi {
public:
    virtual ~OperationUi() = default;
    // A modal box owned by the front end's window; returns once the user has dismissed it.
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;
    // A show point: the device and version texts (and any other bound text) have changed.
    virtual void ShowTexts() = 0;
};
