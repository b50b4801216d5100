// SPDX-License-Identifier: MIT
#include "win32/dialog_template_win32.h"

#include <commctrl.h>

#include <string>

namespace {

// The predefined classes a template names by number.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kComboBoxClass = 0x0085;
constexpr WORD kOrdinalMarker = 0xFFFF;

constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;

bool Has(const ControlTemplate& control, ControlStyle style) {
    return (control.style & style) != 0;
}

DWORD CommonStyle(const ControlTemplate& control) {
    DWORD style = WS_CHILD;
    style |= Has(control, kHidden) ? 0 : WS_VISIBLE;
    style |= Has(control, kDisabled) ? WS_DISABLED : 0;
    style |= Has(control, kTabStop) ? WS_TABSTOP : 0;
    style |= Has(control, kGroupStart) ? WS_GROUP : 0;
    style |= Has(control, kBorder) ? WS_BORDER : 0;
    style |= Has(control, kVerticalScroll) ? WS_VSCROLL : 0;
    return style;
}

DWORD KindStyle(const ControlTemplate& control) {
    switch (control.kind) {
        case ControlKind::PushButton:
            return (Has(control, kDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                   (Has(control, kMultiLine) ? BS_MULTILINE : 0);
        case ControlKind::GroupBox:
            return BS_GROUPBOX;
        case ControlKind::DropDownList:
            return CBS_DROPDOWNLIST | (Has(control, kSorted) ? CBS_SORT : 0);
        case ControlKind::ProgressBar:
            return Has(control, kSmooth) ? PBS_SMOOTH : 0;
        case ControlKind::Edit:
            return (Has(control, kAlignCentre) ? ES_CENTER : ES_LEFT) |
                   (Has(control, kDigitsOnly) ? ES_NUMBER : 0) |
                   (Has(control, kAutoScroll) ? ES_AUTOHSCROLL : 0);
        case ControlKind::Label:
            return (Has(control, kAlignCentre) ? SS_CENTER : SS_LEFT) |
                   (Has(control, kCentreVertically) ? SS_CENTERIMAGE : 0) |
                   (Has(control, kSunken) ? SS_SUNKEN : 0) |
                   (Has(control, kNoPrefix) ? SS_NOPREFIX : 0);
        case ControlKind::FramePlaceholder:
            return SS_BLACKFRAME;
        case ControlKind::UpDown:
            return (Has(control, kWrap) ? UDS_WRAP : 0) |
                   (Has(control, kBuddyInteger) ? UDS_SETBUDDYINT : 0) |
                   (Has(control, kAlignRight) ? UDS_ALIGNRIGHT : 0) |
                   (Has(control, kAutoBuddy) ? UDS_AUTOBUDDY : 0) |
                   (Has(control, kArrowKeys) ? UDS_ARROWKEYS : 0);
        case ControlKind::Icon:
            return SS_ICON;
    }
    return 0;
}

}  // namespace

DialogTemplateMemory::DialogTemplateMemory(const DialogTemplate& dialogTemplate) {
    AppendDword(kDialogStyle);
    AppendDword(dialogTemplate.taskbarButton ? WS_EX_APPWINDOW : 0);
    Append(static_cast<WORD>(dialogTemplate.controls.size()));
    for (const int value : {0, 0, dialogTemplate.width, dialogTemplate.height}) {
        Append(static_cast<WORD>(value));
    }
    Append(0);  // no menu
    Append(0);  // the dialog class
    AppendText(dialogTemplate.caption);
    Append(static_cast<WORD>(dialogTemplate.font.points));
    AppendText(dialogTemplate.font.face);
    for (const ControlTemplate& control : dialogTemplate.controls) {
        AppendControl(control);
    }
}

void DialogTemplateMemory::AppendDword(DWORD value) {
    Append(LOWORD(value));
    Append(HIWORD(value));
}

// The tables hold ASCII texts.
void DialogTemplateMemory::AppendText(std::string_view text) {
    for (const char c : text) {
        Append(static_cast<WORD>(static_cast<unsigned char>(c)));
    }
    Append(0);
}

void DialogTemplateMemory::AlignToDword() {
    if (m_words.size() % 2 != 0) {
        Append(0);
    }
}

void DialogTemplateMemory::AppendControl(const ControlTemplate& control) {
    AlignToDword();
    AppendDword(CommonStyle(control) | KindStyle(control));
    AppendDword(0);
    for (const int value :
         {control.rect.x, control.rect.y, control.rect.width, control.rect.height}) {
        Append(static_cast<WORD>(value));
    }
    Append(static_cast<WORD>(control.id));  // an unnamed control is 0xFFFF, IDC_STATIC
    switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::GroupBox:
            Append(kOrdinalMarker);
            Append(kButtonClass);
            break;
        case ControlKind::Edit:
            Append(kOrdinalMarker);
            Append(kEditClass);
            break;
        case ControlKind::DropDownList:
            Append(kOrdinalMarker);
            Append(kComboBoxClass);
            break;
        case ControlKind::ProgressBar:
            AppendText(PROGRESS_CLASSA);
            break;
        case ControlKind::UpDown:
            AppendText(UPDOWN_CLASSA);
            break;
        case ControlKind::Label:
        case ControlKind::FramePlaceholder:
        case ControlKind::Icon:
            Append(kOrdinalMarker);
            Append(kStaticClass);
            break;
    }
    AppendText(control.text);
    Append(0);  // no creation data
}
