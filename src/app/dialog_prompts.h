// SPDX-License-Identifier: MIT
#pragma once
// The modal boxes and the Open dialog that a dialog puts in front of the user. The program shows
// the platform's own; tests answer them without a window.

#include <optional>
#include <string>

#include "dialog/file_filter.h"
#include "link/message.h"

class QWidget;

class DialogPrompts {
public:
    virtual ~DialogPrompts() = default;

    // An OK box with one icon; `owner` is the window it belongs to, or null for a box of its
    // own. Returns once the user has dismissed it.
    virtual void MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                            MessageIcon icon) = 0;

    // An Open dialog for one existing file: its full path, or nothing when the user cancels.
    virtual std::optional<std::string> OpenFile(QWidget* owner, const OpenFileRequest& request) = 0;
};
