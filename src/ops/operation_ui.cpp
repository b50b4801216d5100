// SPDX-License-Identifier: MIT
#include "ops/operation_ui.h"

#include "ops/messages.h"

std::string BoxText(const MessageText& message, const std::string& detail) {
    return detail.empty() ? std::string(message.text) : std::string(message.text) + "\n" + detail;
}

void ShowBox(OperationUi& ui, const MessageText& message, const std::string& detail) {
    ui.ShowMessage(BoxText(message, detail), message.caption, message.icon);
}

const MessageText& LineSettingsBox(const PortResult& refused) {
    const bool unreadable =
        refused.error == PortError::NotOpen || refused.error == PortError::NoSerialLine;
    return unreadable ? messages::kGetCommStateError : messages::kSetCommStateError;
}
