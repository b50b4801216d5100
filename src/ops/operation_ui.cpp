// SPDX-License-Identifier: MIT
#include "ops/operation_ui.h"

#include "ops/messages.h"

void ShowBox(OperationUi& ui, const MessageText& message, const std::string& detail) {
    ui.ShowMessage(
        detail.empty() ? std::string(message.text) : std::string(message.text) + "\n" + detail,
        message.caption, message.icon);
}
