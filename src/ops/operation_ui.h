// SPDX-License-Identifier: MIT
#pragma once
// What an operation needs from whoever runs it: the dialog, the command line or a test.
// Operations block their caller; each call here must show its effect before it returns.

#include <optional>
#include <string>

#include "link/bootloader_link.h"
#include "link/message.h"
#include "link/serial_port.h"
#include "ops/reset_request.h"

class OperationUi {
public:
    virtual ~OperationUi() = default;
    // A modal box owned by the front end's window; returns once the user has dismissed it.
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) = 0;
    // The box of a port that refused its settings (ShowPortBox): in the dialog it has no
    // owner window, as the port's own boxes never had.
    virtual void ShowPortMessage(const std::string& text, const std::string& caption,
                                 MessageIcon icon) {
        ShowMessage(text, caption, icon);
    }
    // A show point: a check starts from empty device and version labels.
    virtual void ClearIdentity() = 0;
    // A show point after each identify: what the bootloader told of itself, nothing when no
    // answer came. The front end labels it (UpdateIdentityLabels).
    virtual void ShowIdentity(const std::optional<BootloaderIdentity>& identity) = 0;
    // Asked between the exchanges of an operation: true once the user has asked it to stop
    // (a signal on the command line). The dialog never does.
    virtual bool StopRequested() { return false; }
    // How the user can put a target that takes no wake-up into its bootloader, for the hint
    // after a target that did not answer.
    // How the front end has the target reset into its bootloader before the identify (a
    // modem line to pulse, a wait for the user's hand), and a line for the user to act on
    // while the operation waits. The dialog asks for neither.
    virtual ResetEntry ResetEntryAsked() const { return {}; }
    virtual void ShowNotice(const std::string&) {}
    // The rate the frames go at once it is settled after the identify (a switch, or why not).
    virtual void ShowFrameRate(const FrameRate&) {}
    // A show point while pages are read back: `done` of `count`.
    virtual void ShowPagesRead(unsigned /*done*/, unsigned /*count*/) {}
    virtual std::string ResetAdvice() const {
        return "press the target's reset and try again at once";
    }
    // A front end whose boxes are lines that wait for no one (the command line) hears an
    // operation's result once, when it is known, rather than a success that a later box
    // takes back. The dialog keeps its boxes in the order they come.
    virtual bool SaysTheResultOnce() const { return false; }
};

struct MessageText;

// A box's text: its fixed text, then `detail` (the file, the port, the cause) on the lines
// after it when there is one.
std::string BoxText(const MessageText& message, const std::string& detail);

// One of the operation's boxes, with that text.
void ShowBox(OperationUi& ui, const MessageText& message, const std::string& detail = "");

// The box for a port whose Configure failed: "GetCommState Error" when its settings could not
// be read (or it was not open), "SetCommState Error" when it did not take them; the cause
// under it.
const MessageText& LineSettingsBox(const PortResult& refused);
