#include "scripted_prompts.h"

void ScriptedPrompts::MessageBox(QWidget* owner, const std::string& text,
                                 const std::string& caption, MessageIcon icon) {
    boxes.push_back({owner != nullptr, owner, text, caption, icon});
    if (whileShown) {
        whileShown(boxes.back());
    }
}
