// SPDX-License-Identifier: MIT
#pragma once
// What a dialog model asks of the window that shows it: its controls known by their numbers,
// modal boxes, the beep, and the end of the dialog. Each toolkit's view answers with its own
// windows; the model tests answer without any.

#include <string>

#include "link/message.h"

// Whose box it is: the dialog's own, or one that belongs to no window (the port's boxes).
enum class BoxOwner { Dialog, None };

class DialogView {
public:
    virtual ~DialogView() = default;

    // The text of an edit or a static control, in the platform's narrow encoding; "" for a
    // number the window does not have.
    virtual std::string GetItemText(int id) const = 0;
    // Writes the text and paints it at once: the models write texts inside handlers that keep
    // the message loop waiting.
    virtual void SetItemText(int id, const std::string& text) = 0;
    virtual void EnableItem(int id, bool enable) = 0;
    // Moves the focus there; an edit's text is selected, ready to be typed over.
    virtual void FocusItem(int id) = 0;
    // A progress bar of the range 0 to 100; painted at once.
    virtual void SetProgressPos(int id, unsigned position) = 0;

    // An OK box with one icon; returns once the user has dismissed it.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption,
                                MessageIcon icon, BoxOwner owner) = 0;
    virtual void Beep(MessageIcon icon) = 0;
    // Ends the modal dialog with IDOK or IDCANCEL.
    virtual void EndDialog(int result) = 0;
};

// Rewrites a control's text only when it differs, as the data exchange does.
void SetItemTextIfDiffers(DialogView& view, int id, const std::string& text);
