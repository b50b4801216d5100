// SPDX-License-Identifier: MIT
#pragma once
// The dialogs' windows answered without a toolkit: controls as values by number, every box,
// lamp call and modal window recorded, Open dialogs answered from a queue (none left: the
// user cancels). Writing the address edit notifies the model, as the edit's change
// notification does.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialog/loader_view.h"

class CLoaderDlg;

struct RecordedBox {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::Information;
    BoxOwner owner = BoxOwner::Dialog;
    std::map<int, std::string> textsShown;  // the controls' texts while the box was up
    std::map<int, bool> enabledShown;       // and which were enabled or disabled
};

struct LampLook {
    int row = 0;
    int state = 0;
    int offset = 0;
    bool operator==(const LampLook&) const = default;
};

struct LampCall {
    int id = 0;
    LampLook look;
    bool operator==(const LampCall&) const = default;
};

struct MenuItem {
    bool separator = false;
    unsigned commandId = 0;
    std::string text;
    bool operator==(const MenuItem&) const = default;
};

class FakeDialogView : public virtual DialogView {
public:
    std::string GetItemText(int id) const override;
    void SetItemText(int id, const std::string& text) override;
    void EnableItem(int id, bool enable) override { enabled[id] = enable; }
    void FocusItem(int id) override { focus = id; }
    void SetProgressPos(int id, unsigned position) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                        BoxOwner owner) override;
    void Beep(MessageIcon icon) override { beeps.push_back(icon); }
    void EndDialog(int result) override { endResult = result; }

    std::map<int, std::string> texts;
    std::map<int, int> textWrites;  // SetItemText calls by control
    std::map<int, bool> enabled;
    std::optional<int> focus;
    std::map<int, std::vector<unsigned>> progress;  // every position given, by control
    std::vector<RecordedBox> boxes;
    std::vector<MessageIcon> beeps;
    std::optional<int> endResult;

protected:
    // Called after a control's text has changed.
    virtual void OnTextChanged(int) {}
};

class FakeLoaderView : public FakeDialogView, public LoaderView {
public:
    // The items of template 102's combo boxes, nothing selected, lamps with the lamp defaults.
    FakeLoaderView();
    // The model that the address edit's changes go to.
    void Attach(CLoaderDlg& model) { m_model = &model; }

    // The user types these characters at the end of the address edit, one change each.
    void TypeAddress(const std::string& characters);

    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override { selection[id] = index; }
    std::string GetLBText(int id, int index) const override;
    void SetListItems(int id, const std::vector<std::string>& list) override;
    void SetUpDownPos(int, int position) override { upDownPos = position; }
    void SetUpDownRange(int, int lower, int upper) override { upDownRange = {lower, upper}; }
    void SetLamp(int id, int row, int state, int offset) override;
    void FlashLamp(int id, unsigned milliseconds) override;
    void SetTitle(const std::string& text) override { title = text; }
    void SetIcon(int iconId) override { icon = iconId; }
    bool HasSystemMenu() const override { return hasSystemMenu; }
    void AppendSystemMenuSeparator() override { systemMenu.push_back({true, 0, ""}); }
    void AppendSystemMenuItem(unsigned commandId, const std::string& text) override;
    std::optional<std::string> OpenFile(const OpenFileRequest& request) override;
    void RunAboutBox() override { ++aboutBoxes; }
    void RunDebugInfoDialog(const std::string& portName) override;
    // Counted, and `pendingInput` runs as the user's input would reach the model then.
    void ProcessPendingInput() override;

    std::map<int, std::vector<std::string>> items;
    std::map<int, int> selection;
    std::map<int, int> listFills;  // SetListItems calls by control
    int upDownPos = -1;
    std::pair<int, int> upDownRange{-1, -1};
    std::map<int, LampLook> lamps;
    std::vector<LampCall> lampCalls;
    std::vector<std::pair<int, unsigned>> flashes;  // lamp, milliseconds
    std::string title;
    int icon = 0;
    bool hasSystemMenu = true;
    std::vector<MenuItem> systemMenu;
    std::vector<OpenFileRequest> openRequests;
    std::deque<std::optional<std::string>> openAnswers;
    int aboutBoxes = 0;
    std::vector<std::string> debugDialogPorts;
    int pendingInputCalls = 0;
    std::function<void(int call)> pendingInput;

protected:
    void OnTextChanged(int id) override;

private:
    CLoaderDlg* m_model = nullptr;
};
