// SPDX-License-Identifier: MIT
// Template 102: the main dialog, with the items its two combo boxes start with.
#include "dialog/resource_ids.h"
#include "dialog/resources.h"
#include "link/bootloader_link.h"

namespace {

constexpr ControlTemplate kControls[] = {
    {IDCANCEL, ControlKind::PushButton, "Exit", {263, 98, 50, 14}, kTabStop},
    {kUnnamedControl, ControlKind::GroupBox, "Connection", {7, 7, 57, 51}},
    {kUnnamedControl, ControlKind::GroupBox, "File", {70, 7, 243, 51}},
    {IDC_COMBO_PORT,
     ControlKind::DropDownList,
     "",
     {15, 17, 42, 55},
     kSorted | kVerticalScroll | kTabStop},
    {IDC_PROGRESS, ControlKind::ProgressBar, "", {7, 66, 227, 14}, kBorder | kSmooth},
    {IDC_START_UPLOAD,
     ControlKind::PushButton,
     "Start Upload",
     {263, 66, 50, 14},
     kDisabled | kTabStop},
    {IDC_PATH, ControlKind::Edit, "", {74, 19, 182, 12}, kBorder | kAutoScroll | kTabStop},
    {IDC_BROWSE, ControlKind::PushButton, "Browse", {259, 18, 50, 14}, kTabStop},
    // The two labels are a little wider than they were drawn first, so that their longest texts
    // keep clear of the frame in the fonts the dialog gets.
    {IDC_VERSION,
     ControlKind::Label,
     "Bootloader version: ?.??",
     {77, 96, 83, 14},
     kSunken | kCentreVertically},
    {kUnnamedControl, ControlKind::GroupBox, "Target Information", {7, 86, 208, 26}},
    {IDC_DEVICE,
     ControlKind::Label,
     "Device: mega8535",
     {10, 96, 64, 14},
     kSunken | kCentreVertically},
    {IDC_CHECK_TARGET, ControlKind::PushButton, "Check Target", {162, 96, 50, 14}, kTabStop},
    {IDC_LAMP_TX, ControlKind::FramePlaceholder, "", {12, 46, 8, 8}},
    {IDC_LABEL_TX, ControlKind::Label, "Tx", {23, 46, 11, 9}},
    {IDC_LAMP_RX, ControlKind::FramePlaceholder, "", {38, 46, 8, 8}},
    {IDC_LABEL_RX, ControlKind::Label, "Rx", {50, 46, 11, 9}},
    {IDC_LAMP_ENCRYPT, ControlKind::FramePlaceholder, "", {74, 46, 8, 8}, kHidden},
    {IDC_LABEL_ENCRYPT, ControlKind::Label, "Encryption", {86, 46, 34, 8}, kHidden | kDisabled},
    {IDC_INFO_DUMP,
     ControlKind::PushButton,
     "EF-Info\nDump",
     {222, 90, 33, 22},
     kMultiLine | kHidden | kTabStop},
    {IDC_PERCENT, ControlKind::Label, "100 %", {237, 66, 20, 14}, kAlignCentre | kCentreVertically},
    {IDC_LAMP_HEX, ControlKind::FramePlaceholder, "", {74, 35, 8, 8}},
    {IDC_LABEL_HEX, ControlKind::Label, "HEX File", {86, 35, 28, 8}},
    {IDC_COMBO_BAUD,
     ControlKind::DropDownList,
     "",
     {15, 31, 42, 55},
     kVerticalScroll | kHidden | kTabStop},
    {IDC_LAMP_BIN, ControlKind::FramePlaceholder, "", {128, 35, 8, 8}},
    {IDC_LABEL_BIN, ControlKind::Label, "Binary File", {140, 35, 33, 8}},
    {IDC_ADDRESS,
     ControlKind::Edit,
     "",
     {282, 39, 27, 12},
     kBorder | kAlignCentre | kDigitsOnly | kAutoScroll | kTabStop},
    {IDC_SPIN_ADDRESS,
     ControlKind::UpDown,
     "",
     {294, 41, 11, 8},
     kWrap | kBuddyInteger | kAlignRight | kAutoBuddy | kArrowKeys},
    {IDC_LABEL_ADDRESS, ControlKind::Label, "Address:", {253, 40, 28, 8}, kCentreVertically},
};

constexpr std::string_view kPortItems[] = {"Com 1", "Com 2", "Com 3", "Com 4"};

constexpr ComboInitData kComboInit[] = {
    {IDC_COMBO_PORT, kPortItems},
    {IDC_COMBO_BAUD, kWakeBaudTexts},
};

}  // namespace

const DialogTemplate kLoaderDialogTemplate{
    .id = IDD_LOADER_DIALOG,
    .caption = "Plovane",
    .font = {"MS Sans Serif", 8},
    .width = 320,
    .height = 119,
    .taskbarButton = true,
    .controls = kControls,
    .comboInit = kComboInit,
};
