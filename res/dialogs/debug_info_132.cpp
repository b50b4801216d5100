// SPDX-License-Identifier: MIT
// Template 132: the Debug Info Download dialog.
#include "dialog/resource_ids.h"
#include "dialog/resources.h"

namespace {

constexpr ControlTemplate kControls[] = {
    {IDC_DEBUG_START, ControlKind::PushButton, "Start", {7, 57, 50, 14}, kTabStop},
    {IDOK, ControlKind::PushButton, "Exit", {65, 57, 50, 14}, kDefaultButton | kTabStop},
    {IDC_DEBUG_STATUS,
     ControlKind::Label,
     "",
     {7, 32, 108, 11},
     kCentreVertically | kSunken | kGroupStart},
    {IDC_DEBUG_PROGRESS, ControlKind::ProgressBar, "Progress1", {7, 7, 108, 11}, kBorder},
};

}  // namespace

const DialogTemplate kDebugInfoTemplate{
    .id = IDD_DEBUG_INFO,
    .caption = "Debug Info Download",
    .font = {"MS Sans Serif", 8},
    .width = 122,
    .height = 78,
    .controls = kControls,
    .comboInit = {},
};
