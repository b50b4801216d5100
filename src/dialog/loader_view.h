// SPDX-License-Identifier: MIT
#pragma once
// The main dialog's window, as CLoaderDlg sees it: the controls of template 102 by number
// (combo boxes, the up-down control, the lamps), its title, icon and system menu, and the
// modal windows it runs (the Open dialog, the About box, the Debug Info Download dialog).

#include <optional>
#include <string>
#include <vector>

#include "dialog/dialog_view.h"
#include "dialog/file_filter.h"

class LoaderView : public virtual DialogView {
public:
    // A combo box's selected index (-1 for none), the choice of one, and an item's text.
    virtual int GetCurSel(int id) const = 0;
    virtual void SetCurSel(int id, int index) = 0;
    virtual std::string GetLBText(int id, int index) const = 0;
    // Replaces a drop-down list's items, in this order and unsorted, with nothing chosen; its
    // open list is made as wide as the longest of them.
    virtual void SetListItems(int id, const std::vector<std::string>& items) = 0;

    // The up-down control writes its position into its buddy edit.
    virtual void SetUpDownPos(int id, int position) = 0;
    virtual void SetUpDownRange(int id, int lower, int upper) = 0;

    // The lamp controls: each draws at once what it is set to, and goes dark again on its own
    // timer after a flash. What a lamp shows is the model's to decide: it reads none back.
    virtual void SetLamp(int id, int row, int state, int offset) = 0;
    virtual void FlashLamp(int id, unsigned milliseconds) = 0;

    virtual void SetTitle(const std::string& title) = 0;
    // The icon resource as the window's big and small icon.
    virtual void SetIcon(int iconId) = 0;
    // False when the window has no system menu; items go at its end.
    virtual bool HasSystemMenu() const = 0;
    virtual void AppendSystemMenuSeparator() = 0;
    virtual void AppendSystemMenuItem(unsigned commandId, const std::string& text) = 0;

    // The Open dialog for one existing file: its full path, or nothing when cancelled.
    virtual std::optional<std::string> OpenFile(const OpenFileRequest& request) = 0;
    virtual void RunAboutBox() = 0;
    // Runs the Debug Info Download dialog (a CDebugInfoDlg) on that port until it ends.
    virtual void RunDebugInfoDialog(const std::string& portName) = 0;

    // Delivers what waited while an operation held the thread: paints, the lamps' timers, and
    // the user's clicks and keys, which reach the model's handlers before this returns (they
    // find an operation running and at most ask it to stop).
    virtual void ProcessPendingInput() = 0;
};
