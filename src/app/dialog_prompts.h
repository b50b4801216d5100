#pragma once
// The modal boxes a dialog puts in front of the user. The program shows the platform's own;
// tests answer them without a window.

#include <string>

#include "link/message.h"

class QWidget;

class DialogPrompts {
public:
    virtual ~DialogPrompts() = default;

    // An OK box with one icon; `owner` is the window it belongs to, or null for a box of its
    // own. Returns once the user has dismissed it.
    virtual void MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                            MessageIcon icon) = 0;
};
