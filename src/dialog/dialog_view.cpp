// SPDX-License-Identifier: MIT
#include "dialog/dialog_view.h"

void SetItemTextIfDiffers(DialogView& view, int id, const std::string& text) {
    if (view.GetItemText(id) != text) {
        view.SetItemText(id, text);
    }
}
