// SPDX-License-Identifier: MIT
#include "fake_loader_view.h"

#include "dialog/loader_dlg.h"
#include "dialog/resource_ids.h"
#include "dialog/resources.h"
#include "lamp/lamp_codes.h"

std::string FakeDialogView::GetItemText(int id) const {
    const auto found = texts.find(id);
    return found == texts.end() ? "" : found->second;
}

void FakeDialogView::SetItemText(int id, const std::string& text) {
    ++textWrites[id];
    if (texts[id] != text) {
        texts[id] = text;
        OnTextChanged(id);
    }
}

void FakeDialogView::SetProgressPos(int id, unsigned position) {
    progress[id].push_back(position);
}

void FakeDialogView::ShowMessageBox(const std::string& text, const std::string& caption,
                                    MessageIcon icon, BoxOwner owner) {
    boxes.push_back({text, caption, icon, owner, texts, enabled});
}

FakeLoaderView::FakeLoaderView() {
    for (const ComboInitData& init : kLoaderDialogTemplate.comboInit) {
        items[init.controlId].assign(init.items.begin(), init.items.end());
        selection[init.controlId] = -1;
    }
    for (const int id : {IDC_LAMP_TX, IDC_LAMP_RX, IDC_LAMP_ENCRYPT, IDC_LAMP_HEX, IDC_LAMP_BIN}) {
        lamps[id] = {LampCodes::LampRowRed, LampCodes::LampDark, LampCodes::LampRound};
    }
}

void FakeLoaderView::TypeAddress(const std::string& characters) {
    for (const char c : characters) {
        texts[IDC_ADDRESS] += c;
        OnTextChanged(IDC_ADDRESS);
    }
}

void FakeLoaderView::OnTextChanged(int id) {
    if (id == IDC_ADDRESS && m_model != nullptr) {
        m_model->OnAddressChange();
    }
}

int FakeLoaderView::GetCurSel(int id) const {
    const auto found = selection.find(id);
    return found == selection.end() ? -1 : found->second;
}

void FakeLoaderView::SetListItems(int id, const std::vector<std::string>& list) {
    items[id] = list;
    selection[id] = -1;
    ++listFills[id];
}

std::string FakeLoaderView::GetLBText(int id, int index) const {
    const auto found = items.find(id);
    if (found == items.end() || index < 0 || index >= static_cast<int>(found->second.size())) {
        return "";
    }
    return found->second[static_cast<size_t>(index)];
}

void FakeLoaderView::SetLamp(int id, int row, int state, int offset) {
    lamps[id] = {row, state, offset};
    lampCalls.push_back({id, {row, state, offset}});
}

// A flash shows the bright picture; the dark one would follow on the lamp's timer.
void FakeLoaderView::FlashLamp(int id, unsigned milliseconds) {
    flashes.emplace_back(id, milliseconds);
    lamps[id].state = LampCodes::LampLit;
}

void FakeLoaderView::AppendSystemMenuItem(unsigned commandId, const std::string& text) {
    systemMenu.push_back({false, commandId, text});
}

std::optional<std::string> FakeLoaderView::OpenFile(const OpenFileRequest& request) {
    openRequests.push_back(request);
    if (openAnswers.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

void FakeLoaderView::RunDebugInfoDialog(const std::string& portName) {
    debugDialogPorts.push_back(portName);
}

void FakeLoaderView::ProcessPendingInput() {
    ++pendingInputCalls;
    if (pendingInput) {
        pendingInput(pendingInputCalls);
    }
}
