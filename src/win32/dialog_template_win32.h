// SPDX-License-Identifier: MIT
#pragma once
// A dialog template table turned into the in-memory template that DialogBoxIndirectParam
// takes, so that dialog units, the font, the styles, the tab order and the hidden controls are
// the platform's own.

#include <windows.h>

#include <string_view>
#include <vector>

#include "dialog/dialog_template.h"

class DialogTemplateMemory {
public:
    explicit DialogTemplateMemory(const DialogTemplate& dialogTemplate);

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void Append(WORD word) { m_words.push_back(word); }
    void AppendDword(DWORD value);
    void AppendText(std::string_view text);
    void AlignToDword();
    void AppendControl(const ControlTemplate& control);

    std::vector<WORD> m_words;
};
