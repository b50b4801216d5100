// SPDX-License-Identifier: MIT
#pragma once
// A dialog template as data: the window's caption, font and size, and its controls in template
// order, which is also the tab order. Positions and sizes are in dialog units; the template
// builder turns them into pixels of the dialog's font.

#include <cstdint>
#include <span>
#include <string_view>

// The id of a control that nothing refers to (labels, group boxes, the About box's icon).
constexpr int kUnnamedControl = -1;

enum class ControlKind {
    PushButton,
    GroupBox,
    DropDownList,  // a combo box whose list is chosen from, never typed into
    ProgressBar,
    Edit,
    Label,
    FramePlaceholder,  // a black frame that a custom control (a lamp) takes over
    UpDown,
    Icon,
};

// The control styles a template gives, as a set of bits. Some ask for what the Qt widgets do
// anyway (a smooth bar, a scrolling list or edit, labels that show '&' as it is, the start of a
// group for arrow keys): the builder keeps them as data and has nothing to do for them.
enum ControlStyle : uint32_t {
    kNoStyle = 0,
    kTabStop = 1u << 0,
    kHidden = 1u << 1,
    kDisabled = 1u << 2,
    kGroupStart = 1u << 3,
    kBorder = 1u << 4,
    kDefaultButton = 1u << 5,
    kMultiLine = 1u << 6,
    kSorted = 1u << 7,
    kVerticalScroll = 1u << 8,
    kSmooth = 1u << 9,
    kAlignCentre = 1u << 10,
    kCentreVertically = 1u << 11,
    kSunken = 1u << 12,
    kNoPrefix = 1u << 13,
    kDigitsOnly = 1u << 14,
    kAutoScroll = 1u << 15,
    kWrap = 1u << 16,
    kBuddyInteger = 1u << 17,  // the up-down writes its position into its buddy
    kAlignRight = 1u << 18,    // the up-down sits at its buddy's right edge
    kAutoBuddy = 1u << 19,     // the control just before it is the up-down's buddy
    kArrowKeys = 1u << 20,
};

constexpr ControlStyle operator|(ControlStyle a, ControlStyle b) {
    return static_cast<ControlStyle>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ControlTemplate {
    int id = kUnnamedControl;
    ControlKind kind = ControlKind::Label;
    std::string_view text;
    DialogRect rect;
    ControlStyle style = kNoStyle;
    int resourceId = 0;  // the icon of an Icon control
};

// The initialisation data of a template: the items added to one combo box, in this order.
struct ComboInitData {
    int controlId = kUnnamedControl;
    std::span<const std::string_view> items;
};

struct DialogFont {
    std::string_view face;
    int points = 0;
};

struct DialogTemplate {
    int id = 0;
    std::string_view caption;
    DialogFont font;
    int width = 0;  // of the client area, in dialog units
    int height = 0;
    bool taskbarButton = false;  // a button of its own on the taskbar, though it is a dialog
    std::span<const ControlTemplate> controls;
    std::span<const ComboInitData> comboInit;
};
