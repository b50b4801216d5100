// SPDX-License-Identifier: MIT
// Template 100: the About box.
#include "dialog/resource_ids.h"
#include "dialog/resources.h"

namespace {

constexpr ControlTemplate kControls[] = {
    {kUnnamedControl, ControlKind::Icon, "", {11, 12, 20, 20}, kNoStyle, IDR_MAINFRAME},
    {kUnnamedControl,
     ControlKind::Label,
     "Zentrik version 6.13 - [0x4F]",
     {40, 10, 117, 8},
     kNoPrefix},
    {kUnnamedControl, ControlKind::Label, "Author: the Zentrik team", {40, 34, 119, 8}},
    {IDOK, ControlKind::PushButton, "OK", {178, 7, 50, 14}, kDefaultButton | kTabStop},
    {kUnnamedControl, ControlKind::Label, "Mail: help@zentrik.example", {40, 46, 119, 8}},
    {kUnnamedControl, ControlKind::Label, "Designed for: ATmega8/16/32 family", {40, 22, 118, 8}},
};

}  // namespace

const DialogTemplate kAboutBoxTemplate{
    .id = IDD_ABOUTBOX,
    .caption = "About Zentrik",
    .font = {"MS Sans Serif", 8},
    .width = 235,
    .height = 63,
    .controls = kControls,
    .comboInit = {},
};
