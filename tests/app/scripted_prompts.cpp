// SPDX-License-Identifier: MIT
#include "scripted_prompts.h"

void ScriptedPrompts::MessageBox(QWidget* owner, const std::string& text,
                                 const std::string& caption, MessageIcon icon) {
    boxes.push_back({owner != nullptr, owner, text, caption, icon});
    if (whileShown) {
        whileShown(boxes.back());
    }
}

std::optional<std::string> ScriptedPrompts::OpenFile(QWidget* owner,
                                                     const OpenFileRequest& request) {
    openRequests.push_back(request);
    openOwners.push_back(owner);
    if (openAnswers.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}
